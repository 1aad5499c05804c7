#pragma once
// The typed store behind TRegistry: a tree of keys, each with its values in creation order. Key and
// value names compare ignoring ASCII case. A store is either in memory only (tests) or backed by one
// JSON file that is rewritten atomically after every change.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegValue {
    std::string Name;
    TRegDataType Type = TRegDataType::rdUnknown;
    // Raw data as the registry keeps it: text bytes, a 32-bit number little-endian, or binary bytes.
    std::vector<uint8_t> Data;
    friend bool operator==(const TRegValue&, const TRegValue&) = default;
};

struct TRegKey {
    std::string Name;
    std::vector<TRegValue> Values;
    std::vector<TRegKey> SubKeys;
    friend bool operator==(const TRegKey&, const TRegKey&) = default;

    TRegKey* FindSubKey(const std::string& name);
    const TRegKey* FindSubKey(const std::string& name) const;
    TRegValue* FindValue(const std::string& name);
    const TRegValue* FindValue(const std::string& name) const;
};

// A key path: the names from the root down, none empty.
using TRegPath = std::vector<std::string>;

bool SameRegName(const std::string& a, const std::string& b);

class TRegistryStore {
public:
    TRegistryStore() = default; // in memory, empty
    virtual ~TRegistryStore() = default;
    TRegistryStore(const TRegistryStore&) = delete;
    TRegistryStore& operator=(const TRegistryStore&) = delete;

    // Loads the file at path (a missing file is an empty store). A damaged file is renamed to
    // path + ".bad", the store starts empty, and a warning is kept for TakeRegistryLoadWarning().
    static std::shared_ptr<TRegistryStore> OpenFile(const std::string& path);

    bool KeyExists(const TRegPath& path) const;
    // Creates the missing keys of path; false when it cannot be stored.
    bool CreateKey(const TRegPath& path);
    // Deletes the key with everything below it; false when it is missing or is the root.
    bool DeleteKey(const TRegPath& path);
    std::vector<std::string> SubKeyNames(const TRegPath& path) const;
    std::vector<std::string> ValueNames(const TRegPath& path) const;
    std::optional<TRegValue> GetValue(const TRegPath& path, const std::string& name) const;
    // Replaces a value in its place or appends a new one; false when the key is missing or the
    // change cannot be stored (the store is then as before).
    virtual bool SetValue(const TRegPath& path, const std::string& name, TRegDataType type,
                          const std::vector<uint8_t>& data);
    bool DeleteValue(const TRegPath& path, const std::string& name);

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

    TRegKey root_;
    std::string fileName_;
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
