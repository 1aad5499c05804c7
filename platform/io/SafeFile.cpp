#include "platform/io/SafeFile.h"

#include "platform/base/Exceptions.h"
#include "platform/io/FileAttributes.h"
#include "platform/io/FileFaults.h"
#include "platform/io/FileNaming.h"
#include "platform/io/InPlaceWrite.h"
#include "platform/io/Streams.h"
#include "platform/io/TempFiles.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A write-only stream on a file descriptor.
class TFdStream : public TStream {
public:
    TFdStream(int fd, const std::string& path) : fd_(fd), path_(path) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override {
        if (int fault = InjectedFileFault(TFileStep::Write, path_)) RaiseWriteError(fault);
        auto p = static_cast<const char*>(buffer);
        int64_t done = 0;
        while (done < count) {
            ssize_t n = ::write(fd_, p + done, static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && NoSpace(errno)) RaiseWriteError(errno);
            if (n <= 0) break;
            done += n;
        }
        pos_ += done;
        return done;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
        off_t r = ::lseek(fd_, offset, whence);
        if (r < 0) throw EStreamError("Stream seek error");
        pos_ = r;
        return r;
    }

private:
    int fd_;
    const std::string& path_;
    int64_t pos_ = 0;
};

enum class TTarget { Missing, Link, Regular, Refused };

// What stands at path, after the rule for replacing it: nothing, a link (replaced, never written
// through), a regular file with its owner's write bit (the read-only mark, which holds for root too)
// that this user may write, or anything else (refused); described in st.
TTarget Look(const std::string& path, struct stat& st) {
    if (::lstat(path.c_str(), &st) != 0) return TTarget::Missing;
    if (S_ISLNK(st.st_mode)) return TTarget::Link;
    if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) || ::access(path.c_str(), W_OK) != 0)
        return TTarget::Refused;
    return TTarget::Regular;
}

[[noreturn]] void RaiseCannotCreate(const std::string& shown) {
    throw EFCreateError(Format("Cannot create file %s", shown));
}

TTarget Examine(const std::string& path, const std::string& shown, struct stat& st) {
    const TTarget target = Look(path, st);
    if (target == TTarget::Refused) RaiseCannotCreate(shown);
    return target;
}

bool Same(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A new hidden file beside path, remembered so that a caught signal removes it; -1 (errno set).
int CreateNamed(const std::string& path, std::string& name) {
    TNamingScope naming;
    const int fd = OpenNamed(path, name);
    if (fd >= 0) RememberTemporary(name);
    return fd;
}

// Put in place: something other than the file examined stood at the name, and stays there.
constexpr int kSwapped = -1;

// Puts the file at hidden in the place of path, where the file examined (expected) must stand, or
// nothing where it is null: 0, or an error number (EEXIST: something is there now), or kSwapped.
// Where the filesystem can, the two are exchanged and the old file then removed from the hidden
// name: a rename over a file flushes the new one's data first on some filesystems (ext4), which
// makes naming many times slower. What came out of the exchange is checked; anything else goes back,
// and hidden is cleared when it cannot (it then names what came out). Call it in a naming scope.
int PutInPlace(std::string& hidden, const std::string& path, const struct stat* expected) {
    if (FailedByFault(TFileStep::Rename, path)) return errno;
    const auto unsupported = [] { return errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP; };
    if (!expected) {
        if (::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
        if (!unsupported()) return errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) return EEXIST;
        return ::rename(hidden.c_str(), path.c_str()) == 0 ? 0 : errno;
    }
    struct stat out {};
    if (::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        if (::lstat(hidden.c_str(), &out) == 0 && Same(out, *expected)) {
            ::unlink(hidden.c_str());
            return 0;
        }
        if (::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
            ForgetTemporary(hidden);
            hidden.clear();
        }
        return kSwapped;
    }
    if (errno == ENOENT) return PutInPlace(hidden, path, nullptr); // gone meanwhile
    if (!unsupported()) return errno;
    // Renamed over where there is no exchange, what stands there checked just before.
    if (::lstat(path.c_str(), &out) != 0 || !Same(out, *expected)) return kSwapped;
    return ::rename(hidden.c_str(), path.c_str()) == 0 ? 0 : errno;
}

} // namespace

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

void CheckReplaceable(const std::string& path, const std::string& shown) {
    struct stat st {};
    Examine(path, shown.empty() ? path : shown, st);
}

TPendingFile::~TPendingFile() {
    Drop();
    if (old_ >= 0) ::close(old_);
}

void TPendingFile::Drop() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        TNamingScope naming;
        ::unlink(temporary_.c_str());
        ForgetTemporary(temporary_);
        temporary_.clear();
    }
}

void TPendingFile::CannotCreate() const {
    RaiseCannotCreate(shown_);
}

void TPendingFile::CannotName(int err) {
    Drop();
    if (NoSpace(err)) throw EOutOfSpace("Stream write error");
    CannotCreate();
}

void TPendingFile::Write(const std::function<void(TStream&)>& write, bool durable) {
    Drop();
    durable_ = durable;
    whole_ = true;
    struct stat old {};
    TTarget target = TTarget::Missing;
    try {
        target = Examine(path_, shown_, old);
    } catch (const EFCreateError&) {
        // Refused when the file is put in place, in the caller's order.
    }
    // Held until this object goes, so that freeing the old file is not part of the naming.
    if (old_ < 0 && target != TTarget::Missing) {
        old_ = ::open(path_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        held_ = old; // what is put in place is checked against the target examined then
    }
    fd_ = OpenUnnamed(FolderOf(path_));
    if (fd_ < 0 && NoSpace(errno)) CannotName(errno);
    if (fd_ < 0) fd_ = CreateNamed(path_, temporary_);
    if (fd_ < 0) CannotName(errno);
    try {
        TFdStream stream(fd_, path_);
        write(stream);
        // Private until written; then the mode it keeps (an unnamed one was made with it).
        Finish(target == TTarget::Regular ? &old : nullptr, Unnamed() ? -1 : int(0666 & ~FileCreationMask()));
    } catch (...) {
        Drop();
        throw;
    }
}

void TPendingFile::Finish(const struct stat* old, int mode) {
    if (old) {
        const TKeptAttributes kept = KeepAttributes(path_, *old, fd_);
        whole_ = kept.whole;
        // A kept file is then written in place.
        if (!kept.narrow && !kept_) RaiseWriteError(EPERM);
    } else if (mode >= 0 && ::fchmod(fd_, mode_t(mode)) != 0) {
        CannotCreate();
    }
    if (durable_ && ::fsync(fd_) != 0) RaiseWriteError(errno);
}

void TPendingFile::MoveToNamed() {
    UseUnnamedFiles(false);
    std::string name;
    const int fd = CreateNamed(path_, name);
    if (fd < 0) CannotName(errno);
    struct stat st {};
    const bool copied = ::fstat(fd_, &st) == 0 && CopyBytes(fd_, fd);
    const int error = errno;
    ::close(fd_);
    fd_ = fd;
    temporary_ = name;
    if (!copied) {
        Drop();
        RaiseWriteError(error);
    }
    try {
        struct stat old {};
        const bool replacing = ::lstat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
        Finish(replacing ? &old : nullptr, int(st.st_mode & 0777));
    } catch (...) {
        Drop();
        throw;
    }
}

bool TPendingFile::Hold() {
    if (old_ >= 0 && Same(held_, examined_)) return true;
    if (old_ >= 0) ::close(old_);
    old_ = ::open(path_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    return old_ >= 0 && ::fstat(old_, &held_) == 0 && Same(held_, examined_);
}

bool TPendingFile::Examined(bool refuse) {
    const TTarget target = refuse ? Examine(path_, shown_, examined_) : Look(path_, examined_);
    there_ = target != TTarget::Missing;
    regular_ = target == TTarget::Regular;
    return target != TTarget::Refused && (!there_ || Hold());
}

int TPendingFile::Place(std::string& hidden) {
    int error = PutInPlace(hidden, path_, there_ ? &examined_ : nullptr);
    if (error == EEXIST && !there_) {
        // Made meanwhile.
        if (!Examined(false)) return kSwapped;
        error = PutInPlace(hidden, path_, there_ ? &examined_ : nullptr);
    }
    return error;
}

void TPendingFile::Unplaced(int error, int source) {
    if (error == kSwapped) {
        Drop();
        CannotCreate();
    }
    // A mount point, such as a bind-mounted file, takes no other file's place.
    if (kept_ && regular_ && source >= 0 && (error == EBUSY || error == EXDEV)) {
        RewriteInPlace(path_, shown_, source, examined_);
        return;
    }
    CannotName(error);
}

int TPendingFile::NameDirectly() {
    TNamingScope naming;
    return NameUnnamed(fd_, path_) ? 0 : errno;
}

void TPendingFile::NameHiddenAndRename() {
    int error = 0;
    bool named = false;
    {
        TNamingScope naming;
        std::string hidden;
        named = NameUnnamedHidden(fd_, path_, hidden);
        error = named ? Place(hidden) : errno;
        if (named && error == 0) return;
        if (named && !hidden.empty()) ::unlink(hidden.c_str());
    }
    if (named) return Unplaced(error, fd_);
    if (NoSpace(error)) CannotName(error);
    MoveToNamed();
    RenameNamed();
}

void TPendingFile::RenameNamed() {
    if (::close(fd_) != 0) {
        const int error = errno;
        fd_ = -1;
        Drop();
        RaiseWriteError(error);
    }
    fd_ = -1;
    int error = 0;
    {
        TNamingScope naming;
        error = Place(temporary_);
        if (error == 0) {
            ForgetTemporary(temporary_);
            temporary_.clear();
            return;
        }
    }
    if (!temporary_.empty()) fd_ = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    Unplaced(error, fd_);
}

void TPendingFile::Commit() {
    if (!Examined(true)) {
        Drop();
        CannotCreate(); // another file put there since
    }
    if (kept_ && regular_ && (examined_.st_nlink > 1 || !whole_)) {
        RewriteInPlace(path_, shown_, fd_, examined_);
    } else if (Unnamed() && !there_) {
        const int error = NameDirectly();
        if (error == EEXIST) {
            NameHiddenAndRename(); // made meanwhile: examined when put in place
        } else if (error != 0) {
            if (NoSpace(error)) CannotName(error);
            MoveToNamed();
            RenameNamed();
        }
    } else if (Unnamed()) {
        NameHiddenAndRename();
    } else {
        RenameNamed();
    }
    Drop();
    if (durable_) SyncFolder(path_);
}

void WriteFileSafely(const std::string& path, const std::function<void(TStream&)>& write, bool durable) {
    CheckReplaceable(path);
    TPendingFile file(path);
    file.Write(write, durable);
    file.Commit();
}
