#include "app/FileNames.h"

std::string ExtractFileExt(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

TImagePrefix SplitImagePrefix(const std::string& path) {
    TImagePrefix result;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    result.Folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const size_t dot = name.rfind('.');
    result.Prefix = dot == std::string::npos ? name : name.substr(0, dot);
    return result;
}

QString LiteralMenuText(const QString& text) {
    QString result = text;
    result.replace('&', "&&");
    return result;
}
