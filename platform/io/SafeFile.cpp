#include "platform/io/SafeFile.h"

#include "platform/base/Exceptions.h"
#include "platform/io/FileNaming.h"
#include "platform/io/Streams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool NoSpace(int err) {
    return err == ENOSPC || err == EDQUOT;
}

[[noreturn]] void RaiseWriteError(int err) {
    if (NoSpace(err)) throw EOutOfSpace("Stream write error");
    throw EWriteError("Stream write error");
}

// A write-only stream on a file descriptor.
class TFdStream : public TStream {
public:
    explicit TFdStream(int fd) : fd_(fd) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override {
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
    int64_t pos_ = 0;
};

enum class TTarget { Missing, Link, Regular };

// What stands at path, after the rule for replacing it: nothing, a link (replaced, never written
// through), or a regular file with its owner's write bit (the read-only mark, which holds for root
// too) that this user may write; its permission bits go to mode. Anything else raises.
TTarget Examine(const std::string& path, const std::string& shown, mode_t& mode) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return TTarget::Missing;
    if (S_ISLNK(st.st_mode)) return TTarget::Link;
    if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) || ::access(path.c_str(), W_OK) != 0)
        throw EFCreateError(Format("Cannot create file %s", shown));
    mode = st.st_mode & 0777;
    return TTarget::Regular;
}

std::string FolderOf(const std::string& path) {
    std::filesystem::path target(path);
    return target.has_parent_path() ? target.parent_path().string() : std::string(".");
}

// A hidden name beside path that nothing has yet: ".NAME.XXXXXX".
std::string HiddenName(const std::string& path) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::filesystem::path target(path);
    std::string name = "." + target.filename().string() + ".";
    for (int i = 0; i < 6; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    return (target.parent_path() / name).string();
}

// Gives the unnamed file open at fd the name path; false (errno set) when it cannot.
bool NameUnnamed(int fd, const std::string& path) {
    char proc[48];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// An unnamed file in folder, its mode 0666 less the mask (applied by the kernel); -1 where the
// filesystem has none, or they could not be named.
int OpenUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
    static const bool nameable = ::access("/proc/self/fd", X_OK) == 0;
    if (nameable) return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
    (void)folder;
    return -1;
}

// Tries hidden names beside path until make(name) succeeds (name then holds it) or fails for another
// reason than a name in use.
template <typename Make> bool AtHiddenName(const std::string& path, std::string& name, Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = HiddenName(path);
        if (make(name)) return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

// A new hidden file beside path, its mode 0666 less the mask; -1 when none can be made.
int OpenNamed(const std::string& path, std::string& name) {
    int fd = -1;
    AtHiddenName(path, name, [&fd](const std::string& at) {
        fd = ::open(at.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        return fd >= 0;
    });
    return fd;
}

void SyncFolder(const std::string& path) {
    int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

void CheckReplaceable(const std::string& path, const std::string& shown) {
    mode_t mode = 0;
    Examine(path, shown.empty() ? path : shown, mode);
}

TPendingFile::~TPendingFile() {
    Drop();
}

void TPendingFile::Drop() noexcept {
    if (unnamed_ >= 0) ::close(unnamed_);
    unnamed_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

void TPendingFile::CannotCreate() const {
    throw EFCreateError(Format("Cannot create file %s", shown_));
}

void TPendingFile::Write(const std::function<void(TStream&)>& write, bool durable) {
    Drop();
    durable_ = durable;
    mode_t mode = 0;
    TTarget target = TTarget::Missing;
    try {
        target = Examine(path_, shown_, mode);
    } catch (const EFCreateError&) {
        // Refused when the file is put in place, in the caller's order.
    }
    int fd = unnamed_ = OpenUnnamed(FolderOf(path_));
    if (fd < 0) fd = OpenNamed(path_, temporary_);
    if (fd < 0) CannotCreate();
    try {
        if (target == TTarget::Regular && ::fchmod(fd, mode) != 0) CannotCreate();
        TFdStream stream(fd);
        write(stream);
        if (durable && ::fsync(fd) != 0) RaiseWriteError(errno);
        if (unnamed_ < 0) {
            const int closed = ::close(fd);
            fd = -1;
            if (closed != 0) RaiseWriteError(errno);
        }
    } catch (...) {
        if (fd >= 0 && unnamed_ < 0) ::close(fd);
        Drop();
        throw;
    }
}

void TPendingFile::Commit() {
    mode_t mode = 0;
    const TTarget target = Examine(path_, shown_, mode);
    TNamingScope naming;
    if (unnamed_ >= 0) {
        // The old file stays open until the new one has its name, so that freeing its blocks
        // does not lengthen the moment in which the name is missing.
        int old = -1;
        if (!kept_ && target != TTarget::Missing) {
            old = ::open(path_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            ::unlink(path_.c_str());
        }
        const bool named = NameUnnamed(unnamed_, path_);
        const int error = errno;
        if (old >= 0) ::close(old);
        if (named) {
            Drop();
            if (durable_) SyncFolder(path_);
            return;
        }
        if (error != EEXIST) CannotCreate();
        std::string hidden;
        if (!AtHiddenName(path_, hidden, [this](const std::string& at) { return NameUnnamed(unnamed_, at); }))
            CannotCreate();
        temporary_ = hidden;
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) CannotCreate();
    temporary_.clear();
    Drop();
    if (durable_) SyncFolder(path_);
}

void WriteFileSafely(const std::string& path, const std::function<void(TStream&)>& write, bool durable) {
    CheckReplaceable(path);
    TPendingFile file(path);
    file.Write(write, durable);
    file.Commit();
}
