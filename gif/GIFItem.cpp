#include "gif/GIFItem.h"

#include "gif/GIFImage.h"

void TGIFItem::Warning(uint8_t level, const std::string& message) {
    if (Image) Image->Warning(this, level, message);
}

TGIFList::~TGIFList() {
    Clear();
}

TGIFItem* TGIFList::Items(int index) const {
    if (index < 0 || index >= Count())
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return ItemList[static_cast<size_t>(index)].get();
}

int TGIFList::Add(std::unique_ptr<TGIFItem> item) {
    ItemList.push_back(std::move(item));
    return Count() - 1;
}

void TGIFList::Delete(int index) {
    Items(index);
    // Free the item while it is still listed, as the owner's links may look it up.
    ItemList[static_cast<size_t>(index)].reset();
    ItemList.erase(ItemList.begin() + index);
}

void TGIFList::Clear() {
    while (!ItemList.empty())
        Delete(0);
}

void TGIFList::Warning(uint8_t level, const std::string& message) {
    if (Image) Image->Warning(this, level, message);
}

void TGIFList::SaveToStream(TStream& stream) {
    for (auto& item : ItemList)
        item->SaveToStream(stream);
}
