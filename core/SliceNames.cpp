#include "core/SliceNames.h"

#include <algorithm>

std::string SliceLetters(int64_t number) {
    if (number < 0) return {};
    std::string text;
    // Bijective base 26: every length is used in full before the next one starts.
    uint64_t n = static_cast<uint64_t>(number) + 1;
    while (n > 0) {
        --n;
        text.push_back(static_cast<char>('A' + n % 26));
        n /= 26;
    }
    std::reverse(text.begin(), text.end());
    return text;
}

std::string SliceNumberText(int64_t number, int fileNumType) {
    switch (fileNumType) {
    case 0:
        return std::to_string(number);
    case 1:
        return SliceLetters(number);
    default:
        return {};
    }
}

std::string SliceExtension(int saveAsType) {
    switch (saveAsType) {
    case 0:
        return ".bmp";
    case 1:
        return ".jpg";
    case 2:
        return ".gif";
    default:
        return {};
    }
}

std::string SliceFileName(const TSliceNaming& naming, int64_t number) {
    std::string name = naming.Prefix + naming.FileSep;
    if (naming.SubDoc)
        name +=
            "C" + std::to_string(naming.ParentCol) + "R" + std::to_string(naming.ParentRow) + naming.FileSep;
    name += SliceNumberText(number, naming.FileNumType);
    name += SliceExtension(naming.SaveAsType);
    return name;
}

std::string FolderWithSeparator(const std::string& folder) {
    if (!folder.empty() && folder.back() == '/') return folder;
    return folder + "/";
}

std::string SliceDirectory(const std::string& folder, bool genHTML, const std::string& imageRoot) {
    if (!genHTML || imageRoot.empty()) return folder;
    return folder + imageRoot + "/";
}

std::string SliceSrc(const std::string& imageRoot, const std::string& name) {
    if (imageRoot.empty()) return name;
    return imageRoot + "/" + name;
}
