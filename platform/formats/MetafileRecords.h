#pragma once
// The record filters in front of the metafile players. The players trust the counts and offsets inside
// records, so every record is checked against its own size before it is passed on: records of a known
// kind whose contents fit are kept, others are dropped (a dropped WMF object record becomes an empty
// brush, so later object numbers stay right). The result ends with one end record. Damage to the
// header or to the record chain itself raises "Metafile is not valid".
#include "platform/base/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// data: the whole file, placeable header first.
std::vector<uint8_t> FilterWmfRecords(const std::vector<uint8_t>& data);
// data: the whole file, header record first.
std::vector<uint8_t> FilterEmfRecords(const std::vector<uint8_t>& data);

// A packed device-independent bitmap the players may read: a 40-byte (or larger) info header,
// uncompressed 1, 4, 8, 24 or 32 bits per pixel, at most 2^24 pixels, its colour table inside info,
// and bits holding every row.
bool SafeDib(const uint8_t* info, size_t infoSize, size_t bitsSize);
// The same for a DIB whose rows follow its colour table in one block of size bytes.
bool SafePackedDib(const uint8_t* dib, size_t size);
