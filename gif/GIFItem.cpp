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
    return ItemList[Head + static_cast<size_t>(index)].get();
}

int TGIFList::Add(std::unique_ptr<TGIFItem> item) {
    ItemList.push_back(std::move(item));
    return Count() - 1;
}

void TGIFList::Delete(int index) {
    Items(index);
    const auto at = ItemList.begin() + std::ptrdiff_t(Head) + index;
    // Free the item while it is still listed, as the owner's links may look it up.
    delete at->get();
    at->release();
    ItemList.erase(at);
}

void TGIFList::Clear() {
    // Deleting item 0 until the list is empty, without moving the rest up each time: the item being
    // freed stays listed (as item 0) until its destructor has run, then the head moves past it.
    while (Head < ItemList.size()) {
        delete ItemList[Head].get();
        ItemList[Head].release();
        ++Head;
    }
    ItemList.clear();
    Head = 0;
}

void TGIFList::Warning(uint8_t level, const std::string& message) {
    if (Image) Image->Warning(this, level, message);
}

void TGIFList::SaveToStream(TStream& stream) {
    for (const auto& item : Listed())
        item->SaveToStream(stream);
}
