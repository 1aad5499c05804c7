#pragma once
// A file that cannot be replaced without losing what it carries (an owner or group this user cannot
// give, other hard links) is written in place, as careful editors do: its bytes are first copied to
// a hidden backup beside it and made durable, then the file is truncated, written and made durable,
// then the backup is removed. On a failure the old bytes are put back from the backup (which stays
// when even that fails). Termination signals wait until the write or its restore is done.
#include <string>

// Puts the bytes of the file open at source into the file at path. Raises "Cannot create file %s"
// (shown) when the file or its backup cannot be opened, else the write error.
void RewriteInPlace(const std::string& path, const std::string& shown, int source);
