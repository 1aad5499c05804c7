#pragma once
// Names beside a file for its hidden temporary files and its backups, shortened where the folder's
// limit on a name's length would refuse them.
#include <string>

// prefix + NAME + suffix beside path (NAME its file name), NAME shortened at a character's start as
// far as needed for the whole to fit the folder's limit.
std::string NameBeside(const std::string& path, const std::string& prefix, const std::string& suffix);

// The n-th name an editor gives a backup of path: "NAME~" for 0, then "NAME.~1~", "NAME.~2~", ...
std::string BackupName(const std::string& path, int n);

// The newest regular file beside path with one of its backup names, or "" where there is none.
std::string FindBackup(const std::string& path);
