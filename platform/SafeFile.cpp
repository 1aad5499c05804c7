#include "platform/SafeFile.h"

#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
            if (n <= 0) break;
            done += n;
        }
        pos_ += done;
        if (pos_ > size_) size_ = pos_;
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
    int64_t size_ = 0;
};

} // namespace

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

namespace {

// Whether path exists (its status in st), after the rule for replacing it: a regular file with its
// owner's write bit (the read-only mark, which holds for root too) that this user may write.
bool Replaceable(const std::string& path, struct stat& st) {
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) || ::access(path.c_str(), W_OK) != 0))
        throw EFCreateError(Format("Cannot create file %s", path));
    return exists;
}

// The mask can only be read by setting it: one thread at a time, so that none reads the 0 of another.
mode_t CurrentUmask() {
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

void CheckReplaceable(const std::string& path) {
    struct stat st {};
    Replaceable(path, st);
}

TPendingFile::~TPendingFile() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void TPendingFile::Write(const std::function<void(TStream&)>& write, bool durable) {
    namespace fs = std::filesystem;
    struct stat st {};
    const bool exists = ::stat(path_.c_str(), &st) == 0;
    fs::path target(path_);
    fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) throw EFCreateError(Format("Cannot create file %s", path_));
    temporary_ = tmpl;
    // Keep the permissions an existing file had, else the usual ones for a new file.
    if (exists) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        ::fchmod(fd, 0666 & ~CurrentUmask());
    }
    try {
        TFdStream stream(fd);
        write(stream);
        if (durable && ::fsync(fd) != 0) throw EWriteError("Stream write error");
        if (::close(fd) != 0) {
            fd = -1;
            throw EWriteError("Stream write error");
        }
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        throw;
    }
}

void TPendingFile::Commit() {
    CheckReplaceable(path_);
    if (::rename(temporary_.c_str(), path_.c_str()) != 0)
        throw EFCreateError(Format("Cannot create file %s", path_));
    temporary_.clear();
}

void WriteFileSafely(const std::string& path, const std::function<void(TStream&)>& write, bool durable) {
    CheckReplaceable(path);
    TPendingFile file(path);
    file.Write(write, durable);
    file.Commit();
}
