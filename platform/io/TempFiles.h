#pragma once
// The temporary files that written files go through before they get their names: unnamed ones where
// the filesystem has them, hidden ".NAME.XXXXXX" ones beside the target elsewhere.
#include <cerrno>
#include <string>
#include <sys/types.h>

// An error number that means no room on the disk or in the quota.
bool NoSpace(int err);
// Raises EOutOfSpace for no room, else EWriteError; both "Stream write error".
[[noreturn]] void RaiseWriteError(int err);

std::string FolderOf(const std::string& path);
void SyncFolder(const std::string& path);

// Whether unnamed files are tried; switched off for good once one could not be named.
void UseUnnamedFiles(bool use);

// An unnamed file in folder, readable and writable, its mode 0666 less the mask (applied by the
// kernel); -1 (errno set) where there is none.
int OpenUnnamed(const std::string& folder);
// Gives the unnamed file open at fd the name path; false (errno set) when it cannot.
bool NameUnnamed(int fd, const std::string& path);
// Gives it a new hidden name beside path (name then holds it); false (errno set) when it cannot.
bool NameUnnamedHidden(int fd, const std::string& path, std::string& name);

// Tries the names nameAt(0), nameAt(1), ... (at most tries of them) until make(name) succeeds (name
// then holds it) or fails for another reason than a name in use (errno set, name cleared).
template <typename NameAt, typename Make>
bool AtFreeName(int tries, NameAt nameAt, std::string& name, Make make) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        name = nameAt(attempt);
        if (make(name)) return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

// A new file at path, created exclusively (nothing there is replaced or followed), readable and
// writable, mode 0600; -1 (errno set) when it cannot be made.
int CreateExclusive(const std::string& path);

// A new hidden file beside path, readable and writable, mode 0600; -1 (errno set) when none can be
// made. Call it inside a naming scope and remember the name there.
int OpenNamed(const std::string& path, std::string& name);

// The process's file-creation mask, read without changing it where the system tells it.
mode_t FileCreationMask();

// Copies the bytes of from (from its start) to to (at its start); false (errno set) on failure.
bool CopyBytes(int from, int to);
