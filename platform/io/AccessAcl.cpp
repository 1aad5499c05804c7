/*
 * Removes the ACL through an open descriptor, consulting errno only when the call fails.
 */
#include "platform/io/AccessAcl.h"

#include <cerrno>
#include <sys/xattr.h>

bool DropAccessAcl(int fd) {
    return ::fremovexattr(fd, kAccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
}
