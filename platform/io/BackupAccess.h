#pragma once
// Who may read a backup of a file: its owner and group, as they could read the file, and nobody else.
#include <sys/stat.h>

// Gives the new backup open at fd (made private, 0600, by this user) the file's owner and group where
// this user may, else an ACL entry for each that cannot be given; its permission bits are the file's,
// less those for others. A filesystem without ACLs leaves such a backup to this user alone.
void GiveBackupAccess(int fd, const struct stat& file);
