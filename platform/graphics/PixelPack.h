#pragma once
// Rows of B,G,R pixels to and from rows of 4 bytes a pixel.
#include <cstdint>

// count pixels B,G,R,X to B,G,R.
void PackBGR(uint8_t* dst, const uint8_t* bgrx, int count);

// count pixels B,G,R to 0xFFRRGGBB (bytes B,G,R,0xFF).
void ExpandBGR(uint32_t* dst, const uint8_t* bgr, int count);
