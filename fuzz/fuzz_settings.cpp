// The settings-file reader: any bytes either parse or are refused; what parses writes back equal.
#include "platform/registry/RegistryStoreJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    TRegKey root;
    std::string error;
    if (!ParseRegistryJson(bytes, root, error)) return 0;
    TRegKey again;
    if (!ParseRegistryJson(SerializeRegistryJson(root), again, error) || !(again == root)) std::abort();
    return 0;
}
