#pragma once
// What a replaced file carried, given to the file that replaces it.
#include <string>
#include <sys/stat.h>

// Gives the new file open at fd the owner, group, permission bits (without set-id and sticky bits),
// access ACL and extended attributes of the regular file old at path. True when its owner, group,
// ACL and user attributes were all kept; others (security, trusted) are kept where permitted.
bool KeepAttributes(const std::string& path, const struct stat& old, int fd);
