// Ordinary LZW image data with a hash table of (prefix code, pixel) pairs.
#include "gif/GIFEncoder.h"

#include <cstring>

// A used slot holds the key in its upper 20 bits and the code in the lower 12; 0xFF bytes mark
// every slot as free.
void THashTable::Reset() {
    std::memset(Entries, 0xFF, sizeof(Entries));
}

bool THashTable::Add(uint32_t key, int code) {
    int slot = int((key ^ (key >> 4)) % Size);
    // Every probe sequence is a cycle of fewer than Size slots: a full one has no free entry.
    for (int steps = 0; steps < Size; ++steps) {
        if ((Entries[slot] >> 12) == (FreeEntry >> 12)) {
            Entries[slot] = (key << 12) | (uint32_t(code) & 0xFFF);
            return true;
        }
        slot = Step(slot);
    }
    return false;
}

int THashTable::Find(uint32_t key) const {
    int slot = int((key ^ (key >> 4)) % Size);
    for (int steps = 0; steps < Size; ++steps) {
        const uint32_t entry = Entries[slot];
        if ((entry >> 12) == (FreeEntry >> 12)) return -1;
        if ((entry >> 12) == key) return int(entry & 0xFFF);
        slot = Step(slot);
    }
    return -1;
}

// Packs the code first and changes the width afterwards, so a clear code still goes out in the old
// width. At 12 bits MaxCode is 4096, which NextCode never exceeds, so the width stops growing.
void TLZWEncoder::PutCode(int code) {
    PackCode(code);
    if (NextCode > MaxCode || Cleared) {
        if (Cleared) {
            CodeBits = InitBits;
            MaxCode = (1 << InitBits) - 1;
            Cleared = false;
        } else {
            ++CodeBits;
            MaxCode = CodeBits == 12 ? 4096 : (1 << CodeBits) - 1;
        }
    }
}

void TLZWEncoder::PutClear() {
    Cleared = true;
    PutCode(ClearCode);
    HashTable->Reset();
    NextCode = FirstCode;
}

void TLZWEncoder::EncodePixels() {
    HashTable = std::make_unique<THashTable>();
    NextCode = FirstCode;
    PutClear();
    Prefix = ReadPixel();
    while (NextPixel()) {
        const int pixel = ReadPixel();
        const uint32_t key = uint32_t(Prefix) * 256 + uint32_t(pixel);
        const int found = HashTable->Find(key);
        // With FirstCode 258, four pixels of value 5 write 5, store 258 for the pair, find it
        // again, then write 258 and finally 5.
        if (found >= 0) {
            Prefix = found;
            continue;
        }
        PutCode(Prefix);
        Prefix = pixel;
        // Stored codes end at 4094, so the largest key is 4094 * 256 + 255 = 1048319, below the
        // all-ones mark of a free slot.
        if (NextCode >= 4095 || !HashTable->Add(key, NextCode))
            PutClear();
        else
            ++NextCode;
    }
    PutCode(Prefix);
    HashTable.reset();
}
