#pragma once
// A file that cannot be replaced without losing what it carries (an owner or group this user cannot
// give, other hard links, a bind mount at its name) is written in place, as careful editors do: under
// an exclusive lock on the file, its bytes are first copied to a backup beside it, "NAME~" (or
// "NAME.~1~", "NAME.~2~", ... where that is taken), which the file's owner and group may read as they
// could read the file and nobody else, and made durable (and named only then, where the filesystem
// has unnamed files, so that no name holds part of the old bytes); then the file is truncated, written and
// made durable; then the backup is removed. On a failure the old bytes are put back from the backup; when
// even that fails, the backup stays and the message names it. Termination signals wait until the
// write or its restore is done.
#include <string>
#include <sys/stat.h>

// Puts the bytes of the file open at source into the file at path, which must still be the one
// examined. Raises "Cannot create file %s" (shown) when the file or its backup cannot be opened or
// the file is another, else the write error.
void RewriteInPlace(const std::string& path, const std::string& shown, int source,
                    const struct stat& examined);
