/*
 * Moves bytes and decoded pictures between disk and tests. PillowDecode joins the steps: RunTool
 * has a script write the pixels to the path plus ".rgb", then ReadRgb loads that file and checks
 * it against its own header. Errors in files are thrown with the path; RunTool only returns false.
 */
#include "PixelCheck.h"

#include <QProcess>
#include <QStringList>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ptest {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // Covers the open as well: a stream that failed to open stays failed through write.
    if (!f) throw std::runtime_error("cannot write " + path);
}

RgbImage ReadRgb(const std::string& path) {
    std::vector<uint8_t> data = ReadFile(path);
    RgbImage img;
    size_t nl = 0;
    while (nl < data.size() && data[nl] != '\n')
        ++nl;
    std::string head(data.begin(), data.begin() + std::ptrdiff_t(nl));
    if (std::sscanf(head.c_str(), "%d %d", &img.width, &img.height) != 2)
        throw std::runtime_error("bad " + path);
    img.rgb.assign(data.begin() + std::ptrdiff_t(nl + 1), data.end());
    // The size must match exactly: 2 by 3 pixels need 18 bytes, and 19 are refused like 17.
    if (img.rgb.size() != size_t(img.width) * size_t(img.height) * 3)
        throw std::runtime_error("short " + path);
    return img;
}

bool RunTool(const std::string& script, const std::vector<std::string>& args) {
    QStringList list{QString::fromStdString(std::string(GRIDLOOM_SOURCE_DIR) + "/tests/tools/" + script)};
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    // Waits for the script to end. A crash or a failed start gives a negative code, so these are
    // false too.
    return QProcess::execute("/usr/bin/python3", list) == 0;
}

RgbImage PillowDecode(const std::string& path) {
    if (!RunTool("pil_decode.py", {path})) throw std::runtime_error("Pillow cannot decode " + path);
    return ReadRgb(path + ".rgb");
}

} // namespace ptest
