#pragma once
// Every file the program writes goes through here: the data are written to a temporary file in the
// target's folder, which replaces the target only when everything was written. On failure the old
// file is untouched, the temporary file removed, and the error raised again. An existing file that
// is not a regular file, or has no write permission for its owner or this user, is not replaced:
// "Cannot create file %s".
#include <functional>
#include <string>
#include <utility>

class TStream;

void WriteFileSafely(const std::string& path, const std::function<void(TStream&)>& write,
                     bool durable = true);

// The same in two steps, so that the data can be written on another thread than the one that gives
// the files their names in turn: Write fills the temporary file (any thread), Commit checks that the
// target may be replaced and puts the file in its place. The temporary file is removed when the
// object goes without a successful Commit.
class TPendingFile {
public:
    explicit TPendingFile(std::string path) : path_(std::move(path)) {}
    ~TPendingFile();
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

    // Raises "Cannot create file %s" when no temporary file can be made, or what write raises.
    void Write(const std::function<void(TStream&)>& write, bool durable);
    // Raises "Cannot create file %s" when an existing target may not be replaced or the rename fails.
    void Commit();

private:
    std::string path_;
    std::string temporary_; // while there is one
};

// Raises "Cannot create file %s" when path names something that is not replaced (see above).
void CheckReplaceable(const std::string& path);

// Called at program start: a write beyond the process's file-size limit then fails as a short write
// ("Stream write error") instead of ending the program.
void IgnoreFileSizeSignal();
