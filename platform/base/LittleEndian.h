/*
 * Reads and writes integers byte by byte, so the result depends on neither the machine's byte
 * order nor the alignment of the pointer.
 */
#pragma once
// Little-endian 16- and 32-bit values in bytes (the callers check the bounds).
#include <cstddef>
#include <cstdint>
#include <vector>

inline uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t Le32(const uint8_t* p) {
    // Widened before the shift to keep the top bit out of a signed int. Bytes 78 56 34 12 give
    // 0x5678 and 0x1234, joined as 0x12345678.
    return Le16(p) | uint32_t(Le16(p + 2)) << 16;
}
inline void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    PutLe16(p, uint16_t(v));
    PutLe16(p + 2, uint16_t(v >> 16));
}

inline uint16_t Le16(const std::vector<uint8_t>& d, size_t at) {
    return Le16(d.data() + at);
}
inline uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
    return Le32(d.data() + at);
}
inline void PutLe16(std::vector<uint8_t>& d, size_t at, uint16_t v) {
    PutLe16(d.data() + at, v);
}
inline void PutLe32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    PutLe32(d.data() + at, v);
}
