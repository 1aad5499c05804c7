#pragma once
// Test code run in a forked child as another user: his supplementary groups, group and id are taken
// before the code runs.
#include "support/ChildRun.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace ptest {

struct User {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups; // supplementary
};

// What code returned, the message of what it raised, or why the child did not run it to the end.
inline std::string AsUser(const User& user, const std::function<std::string()>& code) {
    const ChildResult result = RunInChild([&]() -> std::string {
        if (::setgroups(user.groups.size(), user.groups.data()) != 0 ||
            ::setresgid(user.gid, user.gid, user.gid) != 0 || ::setresuid(user.uid, user.uid, user.uid) != 0)
            return std::string("cannot act as the user: ") + std::strerror(errno);
        // As a process the user started himself, not one that changed its ids.
        ::prctl(PR_SET_DUMPABLE, 1);
        return code();
    });
    if (!result.exited) return "the child ended by signal " + std::to_string(result.signal);
    return result.text;
}

} // namespace ptest
