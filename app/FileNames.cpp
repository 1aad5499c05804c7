/*
 * Works on paths and captions purely as text, without looking at the disk.
 */
#include "app/FileNames.h"

#include "platform/base/AsciiCase.h"

std::string ExtractFileExt(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot in a folder name does not count: "a.b/file" gives an empty extension,
    // "a.b/file.tar.gz" gives ".gz".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}

bool SameText(const std::string& a, const std::string& b) {
    return SameAsciiText(a, b);
}

TImagePrefix SplitImagePrefix(const std::string& path) {
    TImagePrefix result;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "/out/page.html" gives Folder "/out/" and Prefix "page"; a bare "page" gives an empty
    // Folder.
    result.Folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const size_t dot = name.rfind('.');
    result.Prefix = dot == std::string::npos ? name : name.substr(0, dot);
    return result;
}

QString LiteralMenuText(const QString& text) {
    QString result = text;
    // Qt takes a single "&" as the shortcut mark, so "R&D" must be passed as "R&&D".
    result.replace('&', "&&");
    return result;
}
