// The icon loader (Qt's ICO reader behind TIcon): any bytes load or are refused; what loads draws.
#include "fuzz/FuzzLoad.h"
#include "platform/formats/Icon.h"

#include <QGuiApplication>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TIcon icon;
    if (!LoadFuzzInput(icon, data, size)) return 0;
    if (icon.Width() <= 0 || icon.Height() <= 0) std::abort();
    TBitmap bmp(64, 64);
    bmp.Canvas().Draw(0, 0, icon);
    return 0;
}
