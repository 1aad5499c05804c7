#pragma once
// Pieces of the BMP writer shared with code that writes bitmap files from rows of its own.
#include <cstdint>

// Bytes per row of a file of width pixels at bpp bits: padded to 4 bytes.
int64_t BmpStride(int width, int bpp);

// Size of the file head without bit fields or colour table: file header and 40-byte info header.
constexpr int BmpHeadSize = 54;

// Fills the BmpHeadSize bytes of head for a bottom-up file of width x height pixels at bpp bits,
// followed by maskBytes of bit fields (BI_BITFIELDS when not 0, else BI_RGB) and colors palette
// entries; returns the size of the whole file. A file beyond 4 GiB raises EOutOfResources.
int64_t PutBmpHead(uint8_t* head, int width, int height, int bpp, int colors, int maskBytes);
