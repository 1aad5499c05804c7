#pragma once
// Every file the program writes goes through here: the data are written to a temporary file in the
// target's folder (an unnamed one where the filesystem has them, else a hidden ".NAME.XXXXXX" one
// made with mode 0600), which then gets a hidden name and takes the target's place (exchanged with
// it, the old file then removed, or renamed over it), so that the name holds the old file or the new
// one at every moment; what comes out of the exchange must be the file examined, else it goes back
// and the write fails. On failure the old file is untouched, the temporary file gone, and the error
// raised again. An existing file that is not a regular file or a link, or has no write permission
// for its owner or this user, is not replaced: "Cannot create file %s". The new file keeps a
// replaced regular file's owner and group (where this user may give them), permission bits (not its
// set-id and sticky bits), access ACL and extended attributes; in place of anything else it gets
// the mode of a new file. No room on the disk, for the data or for a name, raises EOutOfSpace.
#include <functional>
#include <string>
#include <sys/stat.h>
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
// Where there is no file at the name, an unnamed file gets the name directly. Where an unnamed file
// cannot be named (no link by its descriptor nor through /proc, a security module), its data go to a
// hidden file, and hidden files are used from then on. A kept file whose owner or group cannot be
// given to a new file, or that has other hard links, is written in place after a backup (see
// InPlaceWrite.h).
class TPendingFile {
public:
    explicit TPendingFile(std::string path) : path_(std::move(path)), shown_(path_) {}
    // A file the user keeps, at target; shown names it in messages.
    TPendingFile(std::string target, std::string shown)
        : path_(std::move(target)), shown_(std::move(shown)), kept_(true) {}
    // Frees the replaced file's blocks, where it was held to the end.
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
    [[noreturn]] void CannotName(int err);
    // Gives the written temporary file what the regular file old carried, or else mode (below 0: the
    // one it has), and puts it on the disk where durable.
    void Finish(const struct stat* old, int mode);
    // Puts the data of the unnamed file into a hidden one, used from then on.
    void MoveToNamed();
    // Holds the target examined open; false when what is at its name now is another file.
    bool Hold();
    // Examines the target (raising, where refuse, for what may not be replaced) and holds it; false
    // when it may not be replaced or is gone from the name meanwhile.
    bool Examined(bool refuse);
    // Puts the file at hidden in the place of the target examined: 0, or the error number.
    int Place(std::string& hidden);
    // After the file could not be put in place: a kept file at a mount point is written in place
    // from source; anything else raises.
    void Unplaced(int error, int source);
    int NameDirectly(); // the error number, or 0
    void NameHiddenAndRename();
    void RenameNamed();
    // The temporary file has no name.
    bool Unnamed() const { return fd_ >= 0 && temporary_.empty(); }

    std::string path_;
    std::string shown_;     // the name in messages
    int fd_ = -1;           // the temporary file, while there is one
    std::string temporary_; // the hidden name of a named one
    bool durable_ = false;
    bool kept_ = false;
    bool whole_ = true;   // the replaced file's owner, group, ACL and attributes are kept
    int old_ = -1;        // the file being replaced, held open
    struct stat held_ {}; // what old_ holds
    struct stat examined_ {};
    bool there_ = false;   // something is at the name, described in examined_
    bool regular_ = false; // a regular file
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
