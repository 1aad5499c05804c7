#pragma once
// TRegistry: access to the current user's keys, one key open at a time.
//
// Key paths use "\" between names; a path starting with "\" is taken from the root, any other from
// the open key. Failures of reads and writes raise ERegistryException:
//   ReadString   missing value or empty data gives ""; data of another type raises
//                "Invalid data type for '%s'"; text ends at its first zero character.
//   ReadInteger, ReadBool
//                missing value raises "Failed to get data for '%s'", another type
//                "Invalid data type for '%s'".
//   Write...     raises "Failed to set data for '%s'" when no key is open, the key was opened read-only
//                or is gone, or the change cannot be stored.
#include "platform/registry/RegistryStore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TRegistry {
public:
    TRegistry(); // on CurrentUserRegistry()
    explicit TRegistry(std::shared_ptr<TRegistryStore> store);

    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool HasCurrentKey() const { return open_; }
    // The open key's path from the root, "\" + names joined by "\".
    std::string CurrentPath() const;

    bool KeyExists(const std::string& key) const;
    // Deletes the key and everything below it; false when it is missing.
    bool DeleteKey(const std::string& key);
    std::vector<std::string> GetKeyNames() const;

    bool ValueExists(const std::string& name) const;
    TRegDataType GetDataType(const std::string& name) const;
    // Value names of the open key in creation order.
    std::vector<std::string> GetValueNames() const;
    bool DeleteValue(const std::string& name);

    std::string ReadString(const std::string& name) const;
    int32_t ReadInteger(const std::string& name) const;
    bool ReadBool(const std::string& name) const;
    std::vector<uint8_t> ReadBinaryData(const std::string& name) const;

    void WriteString(const std::string& name, const std::string& value);
    void WriteExpandString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, int32_t value);
    void WriteBool(const std::string& name, bool value);
    void WriteBinaryData(const std::string& name, const std::vector<uint8_t>& value);

    // Groups the changes until the matching EndUpdate into one write of the store
    // (TRegistryStore::BeginUpdate); false when that write failed and the changes were undone.
    void BeginUpdate() { store_->BeginUpdate(); }
    bool EndUpdate() { return store_->EndUpdate(); }
    // The message of the store's last failed write of its file (TRegistryStore::WriteError).
    const std::string& WriteError() const { return store_->WriteError(); }

private:
    TRegPath Resolve(const std::string& key) const;
    void Write(const std::string& name, TRegDataType type, const std::vector<uint8_t>& data);

    std::shared_ptr<TRegistryStore> store_;
    TRegPath current_;
    bool open_ = false;
    bool readOnly_ = false;
};
