/*
 * Turns textual key paths into lists of names and passes the work to a shared TRegistryStore,
 * keeping for itself just a cursor: the open key's path, whether a key is open and whether it was
 * opened read-only. OpenKey or OpenKeyReadOnly sets the cursor and value calls work on it, while
 * KeyExists and DeleteKey resolve the path they are given. As the cursor is a path and not a
 * pointer, the key is looked up anew in the store, and one deleted in the meantime is just not
 * found.
 */
#include "platform/registry/Registry.h"

#include "platform/base/Exceptions.h"

#include <algorithm>

namespace {

[[noreturn]] void Raise(const char* pattern, const std::string& name) {
    throw ERegistryException(Format(pattern, name));
}

// Empty names are dropped, so leading, trailing and doubled backslashes do not count: with an
// empty base, "\A\\B\" gives {A, B}. An empty key returns base unchanged.
TRegPath SplitPath(TRegPath base, const std::string& key) {
    std::size_t start = 0;
    while (start <= key.size()) {
        std::size_t end = key.find('\\', start);
        if (end == std::string::npos) end = key.size();
        if (end > start) base.push_back(key.substr(start, end - start));
        start = end + 1;
    }
    return base;
}

} // namespace

TRegistry::TRegistry() : store_(CurrentUserRegistry()) {}

TRegistry::TRegistry(std::shared_ptr<TRegistryStore> store) : store_(std::move(store)) {}

TRegPath TRegistry::Resolve(const std::string& key) const {
    // With Software open, "Fonts" gives {Software, Fonts} and "\Fonts" gives {Fonts}. An empty key
    // names the open key, or the root when none is open.
    bool absolute = !key.empty() && key.front() == '\\';
    return SplitPath(absolute || !open_ ? TRegPath{} : current_, key);
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    TRegPath path = Resolve(key);
    bool ok = canCreate ? store_->CreateKey(path) : store_->KeyExists(path);
    if (!ok) return false;
    // The cursor moves after the store has agreed, so a failed open leaves the earlier key open in
    // its earlier mode.
    current_ = std::move(path);
    open_ = true;
    readOnly_ = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    TRegPath path = Resolve(key);
    if (!store_->KeyExists(path)) return false;
    current_ = std::move(path);
    open_ = true;
    readOnly_ = true;
    return true;
}

void TRegistry::CloseKey() {
    current_.clear();
    open_ = false;
    readOnly_ = false;
}

// Gives "" both for the open root and for no open key; HasCurrentKey tells the two apart.
std::string TRegistry::CurrentPath() const {
    std::string path;
    for (const std::string& name : current_)
        path += "\\" + name;
    return path;
}

bool TRegistry::KeyExists(const std::string& key) const {
    return store_->KeyExists(Resolve(key));
}

bool TRegistry::DeleteKey(const std::string& key) {
    return store_->DeleteKey(Resolve(key));
}

std::vector<std::string> TRegistry::GetKeyNames() const {
    return open_ ? store_->SubKeyNames(current_) : std::vector<std::string>{};
}

bool TRegistry::ValueExists(const std::string& name) const {
    return open_ && store_->GetValue(current_, name);
}

TRegDataType TRegistry::GetDataType(const std::string& name) const {
    if (!open_) return TRegDataType::rdUnknown;
    const TRegValue* value = store_->GetValue(current_, name);
    return value ? value->Type : TRegDataType::rdUnknown;
}

std::vector<std::string> TRegistry::GetValueNames() const {
    return open_ ? store_->ValueNames(current_) : std::vector<std::string>{};
}

bool TRegistry::DeleteValue(const std::string& name) {
    return open_ && !readOnly_ && store_->DeleteValue(current_, name);
}

std::string TRegistry::ReadString(const std::string& name) const {
    const TRegValue* value = open_ ? store_->GetValue(current_, name) : nullptr;
    // Emptiness is tested before the type, so a binary value of zero bytes reads as "" and does
    // not raise.
    if (!value || value->Data.empty()) return std::string();
    if (value->Type != TRegDataType::rdString && value->Type != TRegDataType::rdExpandString)
        Raise("Invalid data type for '%s'", name);
    auto end = std::find(value->Data.begin(), value->Data.end(), uint8_t(0));
    return std::string(value->Data.begin(), end);
}

int32_t TRegistry::ReadInteger(const std::string& name) const {
    const TRegValue* value = open_ ? store_->GetValue(current_, name) : nullptr;
    // Raise does not return, so value is not null from here on.
    if (!value) Raise("Failed to get data for '%s'", name);
    if (value->Type != TRegDataType::rdInteger || value->Data.size() != 4)
        Raise("Invalid data type for '%s'", name);
    uint32_t n = 0;
    // Lowest byte first: FE FF FF FF joins to 0xFFFFFFFE, which is -2. The cast to uint32_t comes
    // before the shift so that the top byte is not shifted into the sign bit of an int.
    for (int i = 0; i < 4; ++i)
        n |= uint32_t(value->Data[i]) << (8 * i);
    return static_cast<int32_t>(n);
}

bool TRegistry::ReadBool(const std::string& name) const {
    return ReadInteger(name) != 0;
}

std::vector<uint8_t> TRegistry::ReadBinaryData(const std::string& name) const {
    const TRegValue* value = open_ ? store_->GetValue(current_, name) : nullptr;
    if (!value) Raise("Failed to get data for '%s'", name);
    if (value->Type != TRegDataType::rdBinary) Raise("Invalid data type for '%s'", name);
    return value->Data;
}

void TRegistry::Write(const std::string& name, TRegDataType type, const std::vector<uint8_t>& data) {
    // With no open key or a read-only one the test ends before the store is called, so nothing is
    // changed.
    if (!open_ || readOnly_ || !store_->SetValue(current_, name, type, data))
        Raise("Failed to set data for '%s'", name);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    // No closing zero is added. A zero inside the text is stored with the rest, but ReadString
    // stops there.
    Write(name, TRegDataType::rdString, std::vector<uint8_t>(value.begin(), value.end()));
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
    Write(name, TRegDataType::rdExpandString, std::vector<uint8_t>(value.begin(), value.end()));
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
    auto n = static_cast<uint32_t>(value);
    Write(name, TRegDataType::rdInteger, {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
}

void TRegistry::WriteBool(const std::string& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteBinaryData(const std::string& name, const std::vector<uint8_t>& value) {
    Write(name, TRegDataType::rdBinary, value);
}
