/*
 * Routes file loading and saving through the stream methods; loading first reads the whole file
 * into memory.
 */
#include "platform/Graphics.h"
#include "platform/SafeFile.h"
#include "platform/Streams.h"

void TGraphic::LoadFromFile(const std::string& path) {
    TMemoryStream data;
    data.LoadFromFile(path);
    LoadFromStream(data);
}

void TGraphic::SaveToFile(const std::string& path) {
    WriteFileSafely(path, [this](TStream& out) { SaveToStream(out); });
}
