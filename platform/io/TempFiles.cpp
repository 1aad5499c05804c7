/*
 * Makes files that have no name or a random hidden one, gives unnamed files their name later, and
 * copies bytes between descriptors. An unnamed file comes from OpenUnnamed and is named by
 * NameUnnamed or NameUnnamedHidden; OpenNamed creates a hidden file directly. Failures are
 * reported through errno, and the search for a free name depends on it, since only EEXIST leads to
 * another try. Two process-wide flags remember which ways are in use.
 */
#include "platform/io/TempFiles.h"

#include "platform/base/Exceptions.h"
#include "platform/io/FileFaults.h"
#include "platform/io/SideNames.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> unnamedInUse{true};
// Once set it stays set, so later calls go straight to /proc without repeating the refused call.
std::atomic<bool> linkByDescriptorRefused{false};

// A hidden name beside path that nothing has yet: ".NAME.XXXXXX", NAME shortened to fit the folder.
std::string HiddenName(const std::string& path) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator for each thread, so no lock is needed. Two threads or processes may still pick
    // the same name; the creating call then fails with EEXIST and another name is tried.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string letters = ".";
    // The array's size counts the closing zero byte, hence the minus one, which leaves 62 letters
    // to pick from.
    for (int i = 0; i < 6; ++i)
        letters += kLetters[random() % (sizeof kLetters - 1)];
    return NameBeside(path, ".", letters);
}

// Tries hidden names beside path until make(name) succeeds (name then holds it) or fails for another
// reason than a name in use.
template <typename Make> bool AtHiddenName(const std::string& path, std::string& name, Make make) {
    // The attempt number is ignored because each name is drawn afresh.
    return AtFreeName(
        100, [&path](int) { return HiddenName(path); }, name, make);
}

bool CopyByRange(int from, int to, bool& fallBack) {
    // With offsets of its own the call neither uses nor moves the descriptors' positions; it
    // advances in and out itself, so a partial copy just goes round again.
    loff_t in = 0, out = 0;
    for (;;) {
        const ssize_t n = ::copy_file_range(from, &in, to, &out, 1 << 30, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // Reading and writing instead is offered only when nothing has been copied and the error
        // says that the call does not suit these files. A full disk, for example, is a real
        // failure and is returned as such.
        fallBack = in == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP);
        return false;
    }
}

bool CopyByReading(int from, int to) {
    static constexpr size_t kChunk = 1 << 16;
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.get(), kChunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        for (ssize_t done = 0; done < n;) {
            // A write may take only part: if 40000 of 65536 bytes go out, the next one writes
            // 25536 at at + 40000.
            const ssize_t w = ::pwrite(to, buffer.get() + done, size_t(n - done), at + done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                // A write of 0 bytes sets no errno, yet callers look there for the reason.
                if (w == 0) errno = EIO;
                return false;
            }
            done += w;
        }
        at += n;
    }
}

} // namespace

bool NoSpace(int err) {
    return err == ENOSPC || err == EDQUOT;
}

void RaiseWriteError(int err) {
    if (NoSpace(err)) throw EOutOfSpace("Stream write error");
    throw EWriteError("Stream write error");
}

std::string FolderOf(const std::string& path) {
    std::filesystem::path target(path);
    // "a/b" gives "a", while a bare "b" gives ".", the current folder.
    return target.has_parent_path() ? target.parent_path().string() : std::string(".");
}

void SyncFolder(const std::string& path) {
    int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Syncing the folder makes a new or changed name in it last through a crash. It is best
    // effort: no failure is reported.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void UseUnnamedFiles(bool use) {
    unnamedInUse = use;
}

int OpenUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
    if (!unnamedInUse.load(std::memory_order_relaxed)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (FailedByFault(TFileStep::CreateUnnamed, folder)) return -1;
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
    (void)folder;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

bool NameUnnamed(int fd, const std::string& path) {
    if (FailedByFault(TFileStep::Link, path)) return false;
    // By the descriptor where the system lets the file's opener do so, else through /proc.
    if (!linkByDescriptorRefused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
        // These errors can mean that this way of linking is refused, so /proc is tried. Others,
        // such as EEXIST, are final for this name and go back to the caller, where AtFreeName may
        // pick the next.
        if (errno != ENOENT && errno != EPERM && errno != EACCES && errno != EINVAL) return false;
        linkByDescriptorRefused = true;
    }
    char proc[48];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    // The /proc entry is a symbolic link to the open file; without AT_SYMLINK_FOLLOW the call
    // would try to link the entry itself.
    return ::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool NameUnnamedHidden(int fd, const std::string& path, std::string& name) {
    return AtHiddenName(path, name, [fd](const std::string& at) { return NameUnnamed(fd, at); });
}

int CreateExclusive(const std::string& path) {
    if (FailedByFault(TFileStep::CreateNamed, path)) return -1;
    return ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
}

int OpenNamed(const std::string& path, std::string& name) {
    int fd = -1;
    // The result can be ignored: fd holds what the last try returned, which is -1 when no name
    // worked.
    AtHiddenName(path, name, [&fd](const std::string& at) { return (fd = CreateExclusive(at)) >= 0; });
    return fd;
}

mode_t FileCreationMask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        // The value is octal: "Umask: 0022" gives 022. If no such line exists, the way below is
        // used.
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return mode_t(mask);
    }
    // Without /proc: set and set back at once, one thread at a time.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    // umask can be read only by setting it. The strict 077 means that a file created by another
    // thread in between gets too few rights rather than too many.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

bool CopyBytes(int from, int to) {
    bool fallBack = false;
    if (CopyByRange(from, to, fallBack)) return true;
    // Starting again from offset 0 is right because fallBack is set only when nothing was copied.
    return fallBack && CopyByReading(from, to);
}
