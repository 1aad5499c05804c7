#pragma once
// The typed store behind TRegistry: a tree of keys, each with its values in creation order. Key and
// value names compare ignoring ASCII case. A store is either in memory only (tests) or backed by one
// JSON file that is rewritten atomically after every change, or once for a group of changes.
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegValue {
    std::string Name;
    TRegDataType Type = TRegDataType::rdUnknown;
    // Raw data as the registry keeps it: text bytes, a 32-bit number little-endian, or binary bytes.
    std::vector<uint8_t> Data;
    friend bool operator==(const TRegValue&, const TRegValue&) = default;
};

bool SameRegName(std::string_view a, std::string_view b);

// Hash of a name with the letters A to Z folded, matching SameRegName.
struct TRegNameHash {
    std::size_t operator()(std::string_view name) const noexcept;
};
struct TRegNameEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept { return SameRegName(a, b); }
};

// Named items (values or subkeys) in creation order, with an index by name: finding, adding and
// removing one item costs the same however many the list holds. An item's name never changes.
template <typename Item> class TRegNamedList {
public:
    TRegNamedList() = default;
    TRegNamedList(const TRegNamedList& other) : items_(other.items_) { Reindex(); }
    TRegNamedList(TRegNamedList&&) noexcept = default;
    TRegNamedList& operator=(const TRegNamedList& other) {
        TRegNamedList copy(other);
        return *this = std::move(copy);
    }
    TRegNamedList& operator=(TRegNamedList&&) noexcept = default;
    friend bool operator==(const TRegNamedList& a, const TRegNamedList& b) { return a.items_ == b.items_; }

    Item* Find(std::string_view name) {
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : &*it->second;
    }
    const Item* Find(std::string_view name) const { return const_cast<TRegNamedList*>(this)->Find(name); }
    // Appends item; nullptr (and nothing added) when an item of the same name is there.
    Item* Add(Item item) {
        if (Find(item.Name)) return nullptr;
        auto it = items_.insert(items_.end(), std::move(item));
        index_.emplace(std::string_view(it->Name), it);
        return &*it;
    }
    bool Remove(std::string_view name) {
        auto found = index_.find(name);
        if (found == index_.end()) return false;
        auto it = found->second;
        index_.erase(found);
        items_.erase(it);
        return true;
    }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    void Reindex() {
        index_.clear();
        index_.reserve(items_.size());
        for (auto it = items_.begin(); it != items_.end(); ++it)
            index_.emplace(std::string_view(it->Name), it);
    }

    std::list<Item> items_;
    std::unordered_map<std::string_view, typename std::list<Item>::iterator, TRegNameHash, TRegNameEqual>
        index_;
};

struct TRegKey {
    std::string Name;
    TRegNamedList<TRegValue> Values;
    TRegNamedList<TRegKey> SubKeys;
    friend bool operator==(const TRegKey&, const TRegKey&) = default;
};

// A key path: the names from the root down, none empty.
using TRegPath = std::vector<std::string>;

class TRegistryStore {
public:
    TRegistryStore() = default; // in memory, empty
    virtual ~TRegistryStore() = default;
    TRegistryStore(const TRegistryStore&) = delete;
    TRegistryStore& operator=(const TRegistryStore&) = delete;

    // Loads the file at path (a missing file is an empty store). A damaged file is renamed to
    // path + ".bad" (older set-aside files move on to ".bad.1" ... ".bad.4"), the store starts
    // empty, and a warning is kept for TakeRegistryLoadWarning().
    static std::shared_ptr<TRegistryStore> OpenFile(const std::string& path);

    bool KeyExists(const TRegPath& path) const;
    // Creates the missing keys of path; false when it cannot be stored.
    bool CreateKey(const TRegPath& path);
    // Deletes the key with everything below it; false when it is missing or is the root.
    bool DeleteKey(const TRegPath& path);
    std::vector<std::string> SubKeyNames(const TRegPath& path) const;
    std::vector<std::string> ValueNames(const TRegPath& path) const;
    // The value, or null; valid until the next change of the store.
    const TRegValue* GetValue(const TRegPath& path, const std::string& name) const;
    // Replaces a value in its place or appends a new one; false when the key is missing or the
    // change cannot be stored (the store is then as before).
    virtual bool SetValue(const TRegPath& path, const std::string& name, TRegDataType type,
                          const std::vector<uint8_t>& data);
    bool DeleteValue(const TRegPath& path, const std::string& name);

    // Changes made between BeginUpdate and the matching EndUpdate are stored together, once, at the
    // end; when that fails the store goes back to what it held at BeginUpdate and EndUpdate returns
    // false. Pairs nest.
    void BeginUpdate();
    bool EndUpdate();
    // The message of the last failed write of the file ("Cannot create file ...", "Stream write
    // error"); empty once a write succeeds.
    const std::string& WriteError() const { return writeError_; }

    const std::string& FileName() const { return fileName_; }
    const TRegKey& Root() const { return root_; }

protected:
    // Writes the whole store to its file; raises on failure. Nothing for a memory store.
    virtual void Persist();

private:
    TRegKey* Find(const TRegPath& path);
    const TRegKey* Find(const TRegPath& path) const;
    // Runs a change and stores it; on failure the tree is put back as it was.
    template <typename Change> bool Commit(Change change);
    // Persist, keeping the failure's message; false when it failed.
    bool Store();

    TRegKey root_;
    std::string fileName_;
    int updateDepth_ = 0;
    bool updateChanged_ = false;
    std::optional<TRegKey> updateStart_;
    std::string writeError_;
};

// The location of the current user's settings file:
// $XDG_CONFIG_HOME/Wendmoor/registry.json, or ~/.config/Wendmoor/registry.json.
std::string DefaultRegistryFileName();

// The store of the current user's keys, opened from DefaultRegistryFileName() on first use.
std::shared_ptr<TRegistryStore> CurrentUserRegistry();
// Replaces it (tests install a memory store); nullptr goes back to the file on the next use.
void SetCurrentUserRegistry(std::shared_ptr<TRegistryStore> store);

// The message about a damaged settings file set aside at load, once; empty when there was none.
std::string TakeRegistryLoadWarning();
