#pragma once
// Path and filter helpers of the frame's commands.
#include <string>

#include <QString>

// The extension of a path, dot included: from the last dot after the last "/"; empty without one.
std::string ExtractFileExt(const std::string& path);
// Letter case of a to z ignored, every other byte exact.
bool SameText(const std::string& a, const std::string& b);

// A path typed in the Generate Images dialog: Folder up to and including the last "/", Prefix the name
// after it without its extension (from its last dot).
struct TImagePrefix {
    std::string Folder;
    std::string Prefix;
};
TImagePrefix SplitImagePrefix(const std::string& path);

// Text of a menu item that shows text literally ("&" doubled).
QString LiteralMenuText(const QString& text);
