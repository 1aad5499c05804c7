#include "platform/io/InPlaceWrite.h"

#include "platform/base/Exceptions.h"
#include "platform/io/FileFaults.h"
#include "platform/io/FileNaming.h"
#include "platform/io/TempFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

class TFd {
public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Makes to hold exactly the bytes of from, on the disk; the error number, or 0.
int Transfer(int from, int to, TFileStep step, const std::string& path) {
    if (int fault = InjectedFileFault(step, path)) return fault;
    if (::ftruncate(to, 0) != 0 || !CopyBytes(from, to) || ::fsync(to) != 0) return errno ? errno : EIO;
    return 0;
}

} // namespace

void RewriteInPlace(const std::string& path, const std::string& shown, int source) {
    TNamingScope naming;
    TFd file(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) throw EFCreateError(Format("Cannot create file %s", shown));
    std::string backupName;
    TFd backup(OpenNamed(path, backupName));
    if (backup.get() < 0) throw EFCreateError(Format("Cannot create file %s", shown));
    if (int error = Transfer(file.get(), backup.get(), TFileStep::Backup, path)) {
        ::unlink(backupName.c_str());
        RaiseWriteError(error);
    }
    SyncFolder(path);
    if (int error = Transfer(source, file.get(), TFileStep::Rewrite, path)) {
        if (Transfer(backup.get(), file.get(), TFileStep::Restore, path) == 0) ::unlink(backupName.c_str());
        RaiseWriteError(error);
    }
    ::unlink(backupName.c_str());
    SyncFolder(path);
}
