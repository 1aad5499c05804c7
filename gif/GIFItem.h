#pragma once
// Base classes of the GIF data stream's items and of the item lists.
#include "gif/GIFException.h"

#include <memory>
#include <span>
#include <vector>

class TStream;
class TGIFImage;

// Base of every object that has a form in the GIF data stream (header, frame, extension, trailer).
class TGIFItem : public TGIFObject {
public:
    explicit TGIFItem(TGIFImage* image) : Image(image) {}
    ~TGIFItem() override = default;
    TGIFItem(const TGIFItem&) = delete;
    TGIFItem& operator=(const TGIFItem&) = delete;

    // The version code the item needs: 1 here.
    virtual uint8_t RequiredVersion() const { return 1; }
    // Passes the warning to the owning image, with this item as sender.
    virtual void Warning(uint8_t level, const std::string& message);
    virtual void SaveToStream(TStream& stream) = 0;
    virtual void LoadFromStream(TStream& stream) = 0;

    TGIFImage* Image; // not owned
};

// An owning list of items: the frame list and a frame's extension list.
class TGIFList : public TGIFObject {
public:
    explicit TGIFList(TGIFImage* image) : Image(image) {}
    ~TGIFList() override;
    TGIFList(const TGIFList&) = delete;
    TGIFList& operator=(const TGIFList&) = delete;

    // The item at index; an index outside the list raises "List index out of bounds (%d)".
    TGIFItem* Items(int index) const;
    int Count() const { return static_cast<int>(ItemList.size() - Head); }
    // Appends the item, takes ownership and returns its index.
    int Add(std::unique_ptr<TGIFItem> item);
    // Frees the item at index, then removes it.
    void Delete(int index);
    // Frees the items from the first to the last; each is item 0 of the list while it is freed.
    void Clear();
    TGIFItem* First() const { return Items(0); }
    // The listed items, first to last.
    std::span<const std::unique_ptr<TGIFItem>> Listed() const {
        return {ItemList.data() + Head, ItemList.size() - Head};
    }

    virtual void Warning(uint8_t level, const std::string& message);
    // SaveToStream of every item, from the first to the last.
    virtual void SaveToStream(TStream& stream);
    virtual void LoadFromStream(TStream& stream, TGIFObject* parent) = 0;

    // Storage; while Clear runs, the entries before Head are the items it has freed already.
    std::vector<std::unique_ptr<TGIFItem>> ItemList;
    TGIFImage* Image; // not owned

private:
    size_t Head = 0;
};
