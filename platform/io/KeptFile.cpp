// Files the user keeps are written through links, as careful editors do.
#include "platform/base/Exceptions.h"
#include "platform/io/SafeFile.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// As many links as the system itself follows before it calls the chain a loop.
constexpr int kMaxLinks = 40;

// Whether the link at link may be followed: in a folder that is sticky and writable by others (a
// shared temporary folder), only this user's links and the folder owner's are, whatever the
// system's own rule for such links.
bool MayFollow(const std::filesystem::path& link, const struct stat& st) {
    struct stat folder {};
    const std::filesystem::path parent = link.has_parent_path() ? link.parent_path() : ".";
    if (::stat(parent.c_str(), &folder) != 0) return false;
    if (!(folder.st_mode & S_ISVTX) || !(folder.st_mode & S_IWOTH)) return true;
    return st.st_uid == ::geteuid() || st.st_uid == folder.st_uid;
}

// The file that the chain of links at path ends in: path itself when it is no link. Raises for a
// dangling link, a loop, or a link that may not be followed.
std::string FinalTarget(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path at(path);
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            if (hops == 0) return path;
            break; // dangling
        }
        if (!S_ISLNK(st.st_mode)) return at.string();
        if (!MayFollow(at, st)) break;
        std::error_code error;
        const fs::path next = fs::read_symlink(at, error);
        if (error) break;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    throw EFCreateError(Format("Cannot create file %s", path));
}

} // namespace

void WriteKeptFile(const std::string& path, const std::function<void(TStream&)>& write) {
    const std::string target = FinalTarget(path);
    CheckReplaceable(target, path);
    TPendingFile file(target, path);
    file.Write(write, true);
    file.Commit();
}
