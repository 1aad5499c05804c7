#pragma once
// A source picture as the document window takes it: loaded through the picture class by its extension
// and drawn once onto a new white bitmap of its size (transparent parts become white); bitmaps and JPEG
// pictures are decoded straight into that form and handed over. A picture with a side of 0 is refused
// with "The picture is empty".
#include "platform/graphics/Graphics.h"

#include <memory>
#include <string>

std::unique_ptr<TBitmap> LoadPictureBitmap(const std::string& fileName);
// Makes graphic draw once: an animated GIF gives its first frame, without a painter thread that would
// go on drawing into the target.
void DrawStill(TGraphic* graphic);
