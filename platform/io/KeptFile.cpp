// Files the user keeps are written through links, as careful editors do.
#include "platform/base/Exceptions.h"
#include "platform/io/SafeFile.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace {

// As many links as the system itself follows before it calls the chain a loop.
constexpr int kMaxLinks = 40;

// The file that the chain of links at path ends in: path itself when it is no link. Raises for a
// dangling link or a loop.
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
