/*
 * Keeps a GIF colour table of at most 256 triplets, moves it to and from a stream as three bytes
 * per colour, and can reorder it by how often a frame's pixels use each entry. Triplets holds
 * Capacity slots, of which the first Count are colours and the rest filler. Edits such as
 * AddUnique, Assign and a reordering sort end in Changed, through which the global and local
 * variants reset the palette of the image or frame that owns them. Warnings travel to the image by
 * the same owner links.
 */
#include "gif/GIFColorMap.h"

#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "gif/GIFStreamIO.h"
#include "gif/GIFTypes.h"
#include "platform/io/Streams.h"

#include <algorithm>
#include <utility>

void TGIFColorMap::Clear() {
    Triplets.clear();
    Triplets.shrink_to_fit();
    Count = 0;
    Capacity = 0;
    Sorted = false;
}

TGIFColor TGIFColorMap::ColorToTriplet(TColor color) {
    return TGIFColor{GetRValue(color), GetGValue(color), GetBValue(color)};
}

TColor TGIFColorMap::TripletToColor(uint8_t red, uint8_t green, uint8_t blue) {
    return RGB(red, green, blue);
}

// Grows in steps and leaves Count alone: up to 16 gives 16 slots, 17 gives 32, 40 gives 64, and
// 256 is the ceiling.
void TGIFColorMap::EnsureCapacity(int n) {
    if (n < Capacity) return;
    Capacity = n <= 16 ? 16 : std::min(256, (n + 31) / 32 * 32);
    Triplets.resize(static_cast<size_t>(Capacity));
}

int TGIFColorMap::BitsPerPixel() const {
    return BitsForColorCount(Count);
}

// A sorted table has its most used colours in front, so it is searched forwards; otherwise the
// search starts at the newest entry. With duplicate colours the result therefore depends on
// Sorted: the lowest index when set, the highest when not.
int TGIFColorMap::FindColor(TColor color) const {
    const TGIFColor c = ColorToTriplet(color);
    if (Sorted) {
        for (int i = 0; i < Count; ++i)
            if (Triplets[size_t(i)] == c) return i;
    } else {
        for (int i = Count - 1; i >= 0; --i)
            if (Triplets[size_t(i)] == c) return i;
    }
    return -1;
}

int TGIFColorMap::AddUnique(TColor color) {
    const int found = FindColor(color);
    if (found >= 0) return found;
    // The limit is tested after the search, so a colour already present is still found in a full
    // table.
    if (Count >= 256) RaiseGIFError(sColorTableOverflow);
    if (Count >= Capacity) EnsureCapacity(Count + 1);
    Triplets[size_t(Count)] = ColorToTriplet(color);
    ++Count;
    // The appended colour has no usage rank, so the order no longer holds.
    Sorted = false;
    Changed();
    return Count - 1;
}

// A bad index gives a warning and falls back to entry 0; an empty table has no entry to fall back
// to and raises an error.
TColor TGIFColorMap::Colors(int index) {
    if (index < 0 || index >= Count) {
        Warning(GIFWarningLevel, sBadColorIndex);
        if (Count == 0) RaiseGIFError(sColorTableEmpty);
        index = 0;
    }
    const TGIFColor& c = Triplets[size_t(index)];
    return TripletToColor(c.Red, c.Green, c.Blue);
}

void TGIFColorMap::WriteTable(TStream& stream) const {
    if (Count == 0) return;
    // GIF tables have a power-of-two length, so the rest is padded with black. At 3 bits per
    // pixel, 5 colours are written as 8 entries, 24 bytes.
    const int total = 1 << BitsPerPixel();
    std::vector<uint8_t> bytes(size_t(total) * 3, 0);
    for (int i = 0; i < Count; ++i) {
        bytes[size_t(i) * 3] = Triplets[size_t(i)].Red;
        bytes[size_t(i) * 3 + 1] = Triplets[size_t(i)].Green;
        bytes[size_t(i) * 3 + 2] = Triplets[size_t(i)].Blue;
    }
    WriteGIFBuffer(stream, bytes.data(), int64_t(bytes.size()));
}

void TGIFColorMap::ReadTable(TStream& stream, int n) {
    Clear();
    // Clamping keeps the read within the 768-byte buffer, which is 256 * 3. Count is set last, so
    // the table stays empty if the read throws.
    n = std::clamp(n, 0, 256);
    uint8_t bytes[768];
    ReadGIFBuffer(stream, bytes, int64_t(n) * 3);
    EnsureCapacity(n);
    for (int i = 0; i < n; ++i)
        Triplets[size_t(i)] = TGIFColor{bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]};
    Count = n;
}

void TGIFColorMap::Assign(const TGIFColorMap& source) {
    // Without this test, the assign below would wipe the very colours that are to be copied.
    if (&source == this) return;
    Capacity = source.Capacity;
    Count = source.Count;
    Sorted = source.Sorted;
    Triplets.assign(size_t(Capacity), TGIFColor{});
    std::copy_n(source.Triplets.begin(), Count, Triplets.begin());
    Changed();
}

namespace {
struct Usage {
    int64_t Uses;
    int Index;
};

// Sorts by descending Uses, recursing into the left part and looping on the right. Counts 1, 5, 3
// end as 5, 3, 1. The sort is not stable: entries with equal counts may change places.
void QuickSort(std::vector<Usage>& pairs, int left, int right) {
    int i;
    do {
        i = left;
        int j = right;
        const int64_t pivot = pairs[size_t((left + right) / 2)].Uses;
        do {
            while (pairs[size_t(i)].Uses > pivot)
                ++i;
            while (pairs[size_t(j)].Uses < pivot)
                --j;
            if (i <= j) {
                std::swap(pairs[size_t(i)], pairs[size_t(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (left < j) QuickSort(pairs, left, j);
        left = i;
    } while (i < right);
}
} // namespace

// Counts the pixels per colour, sorts the counts, then moves the colours, the pixel values and the
// transparent index together so that the frame looks the same. Pixel values at or above Count are
// not counted, since they would index past pairs.
bool TGIFColorMap::SortByUsage(TGIFSubImage& frame, bool dropUnused) {
    if (Count <= 1) return false;
    Sorted = true;
    std::vector<Usage> pairs(static_cast<size_t>(Count));
    for (int i = 0; i < Count; ++i)
        pairs[size_t(i)] = Usage{0, i};
    uint8_t* pixels = frame.PixelData.get();
    const int64_t size = pixels ? frame.PixelDataSize : 0;
    for (int64_t p = 0; p < size; ++p)
        if (pixels[p] < Count) ++pairs[pixels[p]].Uses;
    QuickSort(pairs, 0, Count - 1);
    bool unchanged = true;
    for (int i = 0; i < Count; ++i)
        if (pairs[size_t(i)].Index != i) unchanged = false;
    if (unchanged) return true;

    // Pixel values at or above Count keep their value; so does such a transparent index.
    uint8_t newPlace[256];
    for (int i = 0; i < 256; ++i)
        newPlace[i] = uint8_t(i);
    // pairs tells which old index sits at each new place, while pixels need the reverse. If the
    // sorted old indices are 2, 0, 1, then old 2 becomes 0, old 0 becomes 1 and old 1 becomes 2.
    for (int i = 0; i < Count; ++i)
        newPlace[pairs[size_t(i)].Index] = uint8_t(i);
    for (int64_t p = 0; p < size; ++p)
        pixels[p] = newPlace[pixels[p]];
    if (frame.HasTransparency())
        frame.GraphicControlExtension->SetTransparentColorIndex(
            newPlace[frame.GraphicControlExtension->GetTransparentColorIndex()]);
    // Starting from a full copy keeps the vector at Capacity slots; only the first Count are
    // replaced.
    std::vector<TGIFColor> moved(Triplets);
    for (int i = 0; i < Count; ++i)
        moved[size_t(i)] = Triplets[size_t(pairs[size_t(i)].Index)];
    Triplets = std::move(moved);
    if (dropUnused) {
        // Counts descend, so everything from the first zero on is unused and lowering Count is
        // enough to cut it off.
        for (int i = 0; i < Count; ++i)
            if (pairs[size_t(i)].Uses == 0) {
                Count = i;
                break;
            }
    }
    Changed();
    return true;
}

// With no owner the message is dropped and the caller simply carries on.
void TGIFGlobalColorMap::Warning(uint8_t level, const std::string& message) {
    if (OwnerHeader && OwnerHeader->Image) OwnerHeader->Image->Warning(this, level, message);
}

bool TGIFGlobalColorMap::Optimize() {
    TGIFImage* image = OwnerHeader ? OwnerHeader->Image : nullptr;
    if (!image || image->Frames->Count() == 0) return false;
    return SortByUsage(*image->Frames->GetSubImage(0), image->Frames->Count() == 1);
}

// A palette made from the earlier colours would no longer match, so the image is given a null one.
void TGIFGlobalColorMap::Changed() {
    if (OwnerHeader && OwnerHeader->Image) OwnerHeader->Image->SetPalette(nullptr);
}

void TGIFLocalColorMap::Warning(uint8_t level, const std::string& message) {
    if (OwnerFrame && OwnerFrame->Image) OwnerFrame->Image->Warning(this, level, message);
}

// In GIF a local table serves one frame, so that frame's pixels alone decide the order. Without an
// owner there is nothing to count and the result is false.
bool TGIFLocalColorMap::Optimize() {
    return OwnerFrame ? SortByUsage(*OwnerFrame, true) : false;
}

void TGIFLocalColorMap::Changed() {
    if (OwnerFrame) OwnerFrame->SetPaletteHandle(nullptr);
}
