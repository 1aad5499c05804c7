/*
 * Builds the names, folders and relative addresses of slice image files from plain values, without
 * touching the disk. SliceFileName joins the prefix, the optional parent cell, the number text and
 * the extension; SliceSrc turns such a name into an address. Unknown number or image types add an
 * empty text instead of failing.
 */
#include "core/SliceNames.h"

#include <algorithm>

std::string SliceLetters(int64_t number) {
    if (number < 0) return {};
    std::string text;
    // Bijective base 26: every length is used in full before the next one starts.
    uint64_t n = static_cast<uint64_t>(number) + 1;
    // Digits come out last first, hence the reverse below. Number 27 starts as n = 28 and yields
    // B, then A, giving "AB"; 25 gives "Z" and 26 gives "AA".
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

// Prefix "p", separator "_", parent column 2 and row 3, number 0 as digits and type 0 give
// "p_C2R3_0.bmp".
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
    // The folder must already end in a separator, as FolderWithSeparator provides, because
    // imageRoot is appended directly.
    return folder + imageRoot + "/";
}

namespace {

// Characters that would end or change a relative address: escape, query, fragment, and the backslash
// that browsers read as "/".
std::string AddressPart(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // A "/" passes unchanged, so a nested image root keeps its levels; "a#b" becomes "a%23b".
        if (c == '%' || c == '#' || c == '?' || c == '\\') {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string SliceSrc(const std::string& imageRoot, const std::string& name) {
    if (imageRoot.empty()) return AddressPart(name);
    return AddressPart(imageRoot) + "/" + AddressPart(name);
}
