#pragma once
// What the grid control's source files and its widget's share.
#include <algorithm>
#include <cstdint>

namespace customgrid {

// Raises EInvalidGridOperation "Grid index out of range".
[[noreturn]] void IndexOutOfRange();

// Sizes below 0 take no room on the screen.
inline int64_t Extent(int size) {
    return std::max(size, 0);
}

} // namespace customgrid
