#include "platform/io/InPlaceWrite.h"

#include "platform/base/Exceptions.h"
#include "platform/io/BackupAccess.h"
#include "platform/io/FileFaults.h"
#include "platform/io/FileNaming.h"
#include "platform/io/SideNames.h"
#include "platform/io/TempFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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

// Waits for the other writers of the file; filesystems without locks go without.
void Lock(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

constexpr int kBackupNames = 10000;

// A new backup of path, created where no name is in use; -1 (errno set) where none can be made.
int CreateBackup(const std::string& path, std::string& name) {
    int fd = -1;
    AtFreeName(
        kBackupNames, [&path](int n) { return BackupName(path, n); }, name,
        [&fd](const std::string& at) { return (fd = CreateExclusive(at)) >= 0; });
    return fd;
}

// Gives the unnamed backup at fd the first free backup name of path; false (errno set) otherwise.
bool NameBackup(int fd, const std::string& path, std::string& name) {
    return AtFreeName(
        kBackupNames, [&path](int n) { return BackupName(path, n); }, name,
        [fd](const std::string& at) { return NameUnnamed(fd, at); });
}

// Makes the new backup at fd readable as st says and copies the bytes of file into it, on the disk;
// raises on failure, the backup closed and, where named, removed.
void FillBackup(int fd, int file, const std::string& path, const struct stat& st, const std::string& named) {
    GiveBackupAccess(fd, st);
    if (int error = Transfer(file, fd, TFileStep::Backup, path)) {
        ::close(fd);
        if (!named.empty()) ::unlink(named.c_str());
        RaiseWriteError(error);
    }
}

// A backup of the file at file (path, described in st) on the disk; its name in name. An unnamed one
// gets its name only once it holds all the old bytes, so that a kill leaves no part of them under a
// backup's name. Raises as RewriteInPlace does.
int BackUp(int file, const std::string& path, const std::string& shown, const struct stat& st,
           std::string& name) {
    const int unnamed = OpenUnnamed(FolderOf(path));
    if (unnamed >= 0) {
        FillBackup(unnamed, file, path, st, {});
        if (NameBackup(unnamed, path, name)) return unnamed;
        ::close(unnamed); // named from the start instead
    }
    const int fd = CreateBackup(path, name);
    if (fd < 0) throw EFCreateError(Format("Cannot create file %s", shown));
    FillBackup(fd, file, path, st, name);
    return fd;
}

} // namespace

void RewriteInPlace(const std::string& path, const std::string& shown, int source,
                    const struct stat& examined) {
    TFd file(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || st.st_dev != examined.st_dev ||
        st.st_ino != examined.st_ino)
        throw EFCreateError(Format("Cannot create file %s", shown));
    Lock(file.get()); // before the naming scope, so that a signal can end the wait
    TNamingScope naming;
    std::string backupName;
    TFd backup(BackUp(file.get(), path, shown, st, backupName));
    SyncFolder(path);
    if (int error = Transfer(source, file.get(), TFileStep::Rewrite, path)) {
        if (Transfer(backup.get(), file.get(), TFileStep::Restore, path) == 0) {
            ::unlink(backupName.c_str());
            RaiseWriteError(error);
        }
        const std::string message = Format("Stream write error. The old contents are kept in %s", backupName);
        if (NoSpace(error)) throw EOutOfSpace(message);
        throw EWriteError(message);
    }
    ::unlink(backupName.c_str());
    SyncFolder(path);
}
