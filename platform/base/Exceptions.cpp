/*
 * Replaces the first %s with arg; a pattern without one is returned unchanged.
 */
#include "platform/base/Exceptions.h"

std::string Format(const char* pattern, const std::string& arg) {
    std::string out(pattern);
    auto pos = out.find("%s");
    if (pos != std::string::npos) out.replace(pos, 2, arg);
    return out;
}
