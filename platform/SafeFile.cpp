#include "platform/SafeFile.h"

#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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

void WriteFileSafely(const std::string& path, const std::function<void(TStream&)>& write, bool durable) {
    namespace fs = std::filesystem;
    // An existing file is replaced only where it could be written in place: a regular file with its
    // owner's write bit (the read-only mark, which holds for root too) that this user may write.
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) || ::access(path.c_str(), W_OK) != 0))
        throw EFCreateError(Format("Cannot create file %s", path));
    fs::path target(path);
    fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) throw EFCreateError(Format("Cannot create file %s", path));
    // Keep the permissions an existing file had, else the usual ones for a new file.
    if (exists) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    try {
        TFdStream stream(fd);
        write(stream);
        if (durable && ::fsync(fd) != 0) throw EWriteError("Stream write error");
        if (::close(fd) != 0) {
            fd = -1;
            throw EWriteError("Stream write error");
        }
        fd = -1;
        if (::rename(tmpl.c_str(), path.c_str()) != 0)
            throw EFCreateError(Format("Cannot create file %s", path));
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmpl.c_str());
        throw;
    }
}
