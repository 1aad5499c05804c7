#pragma once
// What a replaced file carried, given to the file that replaces it.
#include <string>
#include <sys/stat.h>

struct TKeptAttributes {
    bool whole = true;  // owner, group, ACL and user attributes all kept
    bool narrow = true; // nobody may do more with the new file than with the old one
};

// Gives the new file open at fd the owner, group, permission bits (without set-id and sticky bits),
// access ACL and extended attributes of the regular file old at path; others than user ones
// (security, trusted) where permitted, never file capabilities. Where the group cannot be kept, the
// new group gets no more than others have; where the bits or the ACL cannot be set, the file is made
// private to its owner, and narrow is false only when even that fails.
TKeptAttributes KeepAttributes(const std::string& path, const struct stat& old, int fd);
