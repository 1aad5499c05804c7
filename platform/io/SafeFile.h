#pragma once
// Every file the program writes goes through here: the data are written to a temporary file in the
// target's folder (an unnamed one where the filesystem has them), which is named only when complete
// and then replaces the target at once. On failure the old file is untouched, the temporary file
// gone, and the error raised again. An existing file that is not a regular file or a link, or has no
// write permission for its owner or this user, is not replaced: "Cannot create file %s". The new file
// keeps a replaced regular file's permission bits (not its set-id and sticky bits); in place of
// anything else it gets the mode of a new file. A short write for want of space raises EOutOfSpace.
#include <functional>
#include <string>
#include <utility>

class TStream;

// A link at path is replaced, never written through.
void WriteFileSafely(const std::string& path, const std::function<void(TStream&)>& write,
                     bool durable = true);

// For the files the user keeps (documents, settings): a link at path is written through, and the
// file its chain of links ends in is replaced. A dangling link or a loop of links raises "Cannot
// create file %s", as do all failures to create, with path as given.
void WriteKeptFile(const std::string& path, const std::function<void(TStream&)>& write);

// The same as WriteFileSafely in two steps, so that the data can be written on another thread than
// the one that gives the files their names in turn: Write fills the temporary file (any thread),
// Commit checks that the target may be replaced and puts the file in its place. The temporary file
// is dropped when the object goes without a successful Commit.
//
// An unnamed temporary file cannot replace a name at once: it gets a hidden name first, which is
// then renamed over the old file. That is how a kept file is put in place, so that the old one is
// there until the new one is. Any other file is given its name directly after the old one is
// removed, so that a process killed at any moment leaves no temporary name behind.
class TPendingFile {
public:
    explicit TPendingFile(std::string path) : path_(std::move(path)), shown_(path_) {}
    // A file the user keeps, at target; shown names it in messages.
    TPendingFile(std::string target, std::string shown)
        : path_(std::move(target)), shown_(std::move(shown)), kept_(true) {}
    ~TPendingFile();
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

    // Raises "Cannot create file %s" when no temporary file can be made, or what write raises.
    void Write(const std::function<void(TStream&)>& write, bool durable);
    // Raises "Cannot create file %s" when an existing target may not be replaced or the naming fails.
    void Commit();

private:
    void Drop() noexcept;
    [[noreturn]] void CannotCreate() const;

    std::string path_;
    std::string shown_;     // the name in messages
    int unnamed_ = -1;      // an unnamed temporary file, while there is one
    std::string temporary_; // a named one, while there is one
    bool durable_ = false;
    bool kept_ = false;
};

// Raises "Cannot create file %s" (shown, or else path) when path names something that is not
// replaced (see above).
void CheckReplaceable(const std::string& path, const std::string& shown = {});

// Called at program start: SIGTERM, SIGINT and SIGHUP (where not ignored) that arrive while a file is
// being given its name end the program once it has it, so that no temporary name is left behind.
void DeferTerminationWhileNaming();

// Called at program start: a write beyond the process's file-size limit then fails as a short write
// ("Stream write error") instead of ending the program.
void IgnoreFileSizeSignal();
