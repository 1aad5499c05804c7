#pragma once
// The settings file format: one JSON document holding the key tree with typed, ordered values.
//
// {"format": "Wendmoor registry", "version": 1,
//  "root": {"values": [{"name": "FileSep", "type": "text", "data": "_"},
//                      {"name": "Indent", "type": "dword", "data": 2}, ...],
//           "keys": [{"name": "Software", "values": [...], "keys": [...]}]}}
//
// Types: "text", "expandtext" (data: a JSON string, or "base64" instead when the bytes are not UTF-8),
// "dword" (data: 0 to 4294967295) and "binary" (data: lower-case hex digits). Arrays keep the
// creation order; names are unique ignoring ASCII case; key names are not empty and hold no "\".
#include "platform/registry/RegistryStore.h"

#include <string>

// Parses a settings file into root; false with a short reason for anything damaged or too large.
bool ParseRegistryJson(const std::string& bytes, TRegKey& root, std::string& error);
std::string SerializeRegistryJson(const TRegKey& root);

// Caps for what a settings file may hold.
constexpr std::size_t kMaxRegistryFileSize = 16 * 1024 * 1024;
constexpr int kMaxRegistryDepth = 64;
