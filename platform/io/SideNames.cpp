/*
 * Builds names beside a file that fit the folder's name limit, and finds backups again by
 * rebuilding those names. NameBeside shortens only the file's own name, so prefix and suffix stay
 * whole. FindBackup takes the number out of a folder entry and accepts the entry only if
 * BackupName gives the same name for it, which also matches shortened names.
 */
#include "platform/io/SideNames.h"

#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest name the folder takes; slices go to one folder, so the last answer is kept.
size_t NameMax(const std::string& folder) {
    // Per thread, so no lock is needed; an answer of 0 means no folder was asked yet.
    thread_local std::string asked;
    thread_local size_t answer = 0;
    if (answer == 0 || asked != folder) {
        const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
        answer = limit > 0 ? size_t(limit) : 255;
        asked = folder;
    }
    return answer;
}

// name cut to at most size bytes, not inside a UTF-8 character.
std::string Cut(const std::string& name, size_t size) {
    if (name.size() <= size) return name;
    // name[size] is the first byte dropped; while it continues a character, the cut moves back.
    // "aé" (61 C3 A9) cut to 2 gives "a".
    while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80)
        --size;
    return name.substr(0, size);
}

} // namespace

std::string NameBeside(const std::string& path, const std::string& prefix, const std::string& suffix) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const std::string name = target.filename().string();
    const size_t limit = NameMax(folder.string());
    // Limit 255 and suffix ".~12~" leave 250 bytes; the comparison keeps the unsigned subtraction
    // from wrapping.
    const size_t room = limit > prefix.size() + suffix.size() ? limit - prefix.size() - suffix.size() : 1;
    return (target.parent_path() / (prefix + Cut(name, room) + suffix)).string();
}

std::string BackupName(const std::string& path, int n) {
    return NameBeside(path, "", n == 0 ? std::string("~") : ".~" + std::to_string(n) + "~");
}

std::string FindBackup(const std::string& path) {
    const std::filesystem::path target(path);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    std::string newest;
    struct timespec newestTime {};
    const std::string first = std::filesystem::path(BackupName(path, 0)).filename().string();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.back() != '~') continue;
        int n = 0;
        if (name != first) {
            // For "a.~12~" dot is 1 and digits is "12".
            const size_t dot = name.rfind(".~", name.size() - 2);
            if (dot == std::string::npos || dot + 3 > name.size() - 1) continue;
            const std::string digits = name.substr(dot + 2, name.size() - dot - 3);
            // Six digits at most keep std::stoi in range; BackupName writes no leading zero.
            if (digits.empty() || digits.size() > 6 ||
                digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0')
                continue;
            n = std::stoi(digits);
            if (std::filesystem::path(BackupName(path, n)).filename().string() != name) continue;
        }
        const std::string at = (std::filesystem::path(folder) / name).string();
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // On equal times the entry read first stays.
        if (newest.empty() || st.st_mtim.tv_sec > newestTime.tv_sec ||
            (st.st_mtim.tv_sec == newestTime.tv_sec && st.st_mtim.tv_nsec > newestTime.tv_nsec)) {
            newest = (target.parent_path() / name).string();
            newestTime = st.st_mtim;
        }
    }
    ::closedir(dir);
    return newest;
}
