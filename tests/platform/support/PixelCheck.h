#pragma once
// Helpers of the platform tests: Pillow as the independent decoder, raw RGB pictures, temp folders.
#include "platform/graphics/Graphics.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ptest {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows top to bottom
    TColor At(int x, int y) const {
        const uint8_t* p = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
        return RGB(p[0], p[1], p[2]);
    }
};

// Reads "W H\n" + RGB bytes as the scripts in tests/tools write them.
RgbImage ReadRgb(const std::string& path);
// Runs /usr/bin/python3 tests/tools/<script> with the arguments; true on exit code 0.
bool RunTool(const std::string& script, const std::vector<std::string>& args);
// Pillow's decode of a file.
RgbImage PillowDecode(const std::string& path);
std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& data);

} // namespace ptest
