/*
 * Holds the key tree in memory and writes it as a whole to its JSON file. A changing method checks
 * its arguments, then hands the edit to Commit, which applies it and calls Store, which calls
 * Persist; if that fails, the tree is restored from a copy. Between BeginUpdate and EndUpdate,
 * edits skip both copy and write, and the outermost EndUpdate stores or undoes the whole group.
 * The current user's store and the load warning are shared by the process under one mutex, which
 * does not guard the contents of a store.
 */
#include "platform/registry/RegistryStore.h"

#include "platform/base/AsciiCase.h"
#include "platform/base/Exceptions.h"
#include "platform/io/SafeFile.h"
#include "platform/io/Streams.h"
#include "platform/registry/RegistryStoreJson.h"

#include <QDir>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

namespace {

// Must be held for each use of GlobalStore and GlobalWarning. It is not recursive, so KeepWarning
// must not be called with it held.
std::mutex& GlobalMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<TRegistryStore>& GlobalStore() {
    static std::shared_ptr<TRegistryStore> store;
    return store;
}
std::string& GlobalWarning() {
    static std::string warning;
    return warning;
}

void KeepWarning(const std::string& text) {
    std::lock_guard lock(GlobalMutex());
    GlobalWarning() = text;
}

// Reads the whole file; nullopt when it is missing. Raises nothing: a file that exists but cannot be
// read, or is over the cap, comes back with a reason.
std::optional<std::string> ReadSettingsFile(const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return std::nullopt;
    if (!fs::is_regular_file(status)) {
        error = "it is not a file";
        return std::string();
    }
    // The size is compared with the cap before the buffer is allocated, so an oversized file is
    // never loaded.
    std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kMaxRegistryFileSize) {
        error = ec ? "it cannot be read" : "the file is too large";
        return std::string();
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A read that ends short sets the fail state, so a file that shrank after its size was taken
    // is reported. An empty file passes here and is refused by the parser.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) error = "it cannot be read";
    return bytes;
}

// Moves aside, aside.1 ... on by one place, so that the newest kSetAsideFiles copies stay.
void KeepOlderSetAsideFiles(const std::string& aside) {
    constexpr int kSetAsideFiles = 5;
    auto name = [&aside](int i) { return i == 0 ? aside : aside + "." + std::to_string(i); };
    std::error_code ec;
    std::filesystem::remove(name(kSetAsideFiles - 1), ec);
    // Runs from the oldest to the newest so that each target name is already free: aside.3 becomes
    // aside.4, and at the end aside becomes aside.1. The other direction would rename each file
    // onto the next copy.
    for (int i = kSetAsideFiles - 2; i >= 0; --i)
        if (std::filesystem::exists(name(i), ec)) std::filesystem::rename(name(i), name(i + 1), ec);
}

} // namespace

bool SameRegName(std::string_view a, std::string_view b) {
    return SameAsciiText(a, b);
}

std::size_t TRegNameHash::operator()(std::string_view name) const noexcept {
    // Names that SameRegName calls equal must hash alike, or the index would miss them: "Font" and
    // "FONT" fold to the same bytes. The cast to unsigned char keeps bytes above 127 from being
    // sign-extended.
    uint64_t h = 14695981039346656037ull; // FNV-1a
    for (char c : name)
        h = (h ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211ull;
    return static_cast<std::size_t>(h);
}

std::shared_ptr<TRegistryStore> TRegistryStore::OpenFile(const std::string& path) {
    auto store = std::make_shared<TRegistryStore>();
    store->fileName_ = path;
    std::string error;
    std::optional<std::string> bytes = ReadSettingsFile(path, error);
    if (!bytes) return store;
    // A read failure comes back as an empty string with error set, so error is tested first and
    // keeps its reason for the warning.
    if (error.empty() && ParseRegistryJson(*bytes, store->root_, error)) return store;

    store->root_ = TRegKey{};
    const std::string aside = path + ".bad";
    KeepOlderSetAsideFiles(aside);
    std::error_code ec;
    // fileName_ stays set, so later changes are written to path again. After a successful rename,
    // the next load finds no file there and starts empty without a warning.
    std::filesystem::rename(path, aside, ec);
    if (ec)
        KeepWarning("The settings file " + path + " is damaged (" + error +
                    ") and could not be set aside. The default settings are used.");
    else
        KeepWarning("The settings file " + path + " is damaged (" + error + "). It was set aside as " +
                    aside + " and the default settings are used.");
    return store;
}

TRegKey* TRegistryStore::Find(const TRegPath& path) {
    // An empty path gives the root, so the result is null just when some name on the way is
    // missing.
    TRegKey* key = &root_;
    for (const std::string& name : path) {
        key = key->SubKeys.Find(name);
        if (!key) return nullptr;
    }
    return key;
}

const TRegKey* TRegistryStore::Find(const TRegPath& path) const {
    return const_cast<TRegistryStore*>(this)->Find(path);
}

// change edits root_ in place and returns whether it did so; on false nothing is written. Within a
// group it just marks the group as changed, and the result says nothing yet about the file.
template <typename Change> bool TRegistryStore::Commit(Change change) {
    if (updateDepth_ > 0) {
        if (!change()) return false;
        updateChanged_ = true;
        return true;
    }
    // Copied before the edit, since change works directly on root_. Restoring it replaces the
    // whole tree, so pointers from GetValue do not survive a failed write either.
    TRegKey before = root_;
    if (!change()) return false;
    if (Store()) return true;
    root_ = std::move(before);
    return false;
}

bool TRegistryStore::Store() {
    try {
        Persist();
    } catch (const std::exception& e) {
        writeError_ = e.what();
        return false;
    }
    writeError_.clear();
    return true;
}

bool TRegistryStore::KeyExists(const TRegPath& path) const {
    return Find(path) != nullptr;
}

bool TRegistryStore::CreateKey(const TRegPath& path) {
    if (Find(path)) return true;
    // ReadKey refuses such names, so one let in here would make the saved file count as damaged at
    // the next load.
    for (const std::string& name : path)
        if (name.empty() || name.find('\\') != std::string::npos) return false;
    // The same limit as in ReadKey, where the root has depth 0 and the last key of {A, B} has
    // depth 2.
    if (path.size() > static_cast<std::size_t>(kMaxRegistryDepth)) return false;
    return Commit([&] {
        TRegKey* key = &root_;
        for (const std::string& name : path) {
            // Existing keys are reused with their own spelling: with "Fonts" present, {fonts, Big}
            // adds just Big below "Fonts".
            TRegKey* sub = key->SubKeys.Find(name);
            key = sub ? sub : key->SubKeys.Add(TRegKey{name, {}, {}});
        }
        return true;
    });
}

bool TRegistryStore::DeleteKey(const TRegPath& path) {
    // The root has no parent to remove it from. As the full path was found, the parent lookup
    // below cannot give null.
    if (path.empty() || !Find(path)) return false;
    return Commit([&] {
        TRegPath parentPath(path.begin(), path.end() - 1);
        return Find(parentPath)->SubKeys.Remove(path.back());
    });
}

std::vector<std::string> TRegistryStore::SubKeyNames(const TRegPath& path) const {
    std::vector<std::string> names;
    if (const TRegKey* key = Find(path))
        for (const TRegKey& sub : key->SubKeys)
            names.push_back(sub.Name);
    return names;
}

std::vector<std::string> TRegistryStore::ValueNames(const TRegPath& path) const {
    std::vector<std::string> names;
    if (const TRegKey* key = Find(path))
        for (const TRegValue& value : key->Values)
            names.push_back(value.Name);
    return names;
}

const TRegValue* TRegistryStore::GetValue(const TRegPath& path, const std::string& name) const {
    const TRegKey* key = Find(path);
    return key ? key->Values.Find(name) : nullptr;
}

bool TRegistryStore::SetValue(const TRegPath& path, const std::string& name, TRegDataType type,
                              const std::vector<uint8_t>& data) {
    // A value of type rdUnknown would be saved under a type name that the parser rejects.
    if (!Find(path) || type == TRegDataType::rdUnknown) return false;
    if (type == TRegDataType::rdInteger && data.size() != 4) return false;
    return Commit([&] {
        TRegKey* key = Find(path);
        // Just type and data are replaced, so writing "SIZE" over "Size" keeps the old spelling
        // and the place in the list.
        if (TRegValue* value = key->Values.Find(name)) {
            value->Type = type;
            value->Data = data;
        } else {
            key->Values.Add(TRegValue{name, type, data});
        }
        return true;
    });
}

bool TRegistryStore::DeleteValue(const TRegPath& path, const std::string& name) {
    const TRegKey* found = Find(path);
    if (!found || !found->Values.Find(name)) return false;
    return Commit([&] { return Find(path)->Values.Remove(name); });
}

void TRegistryStore::BeginUpdate() {
    // Inner calls just count; the copy to return to is the one taken by the outermost call.
    if (updateDepth_++ > 0) return;
    updateChanged_ = false;
    updateStart_ = root_;
}

bool TRegistryStore::EndUpdate() {
    // With two open groups the first call takes the depth from 2 to 1 and returns true without
    // writing; the second reaches 0 and stores.
    if (updateDepth_ == 0 || --updateDepth_ > 0) return true;
    std::optional<TRegKey> start = std::move(updateStart_);
    // A moved-from optional still holds a value, so it has to be reset.
    updateStart_.reset();
    // On failure the whole group is undone, including edits whose own calls returned true.
    if (!updateChanged_ || Store()) return true;
    root_ = std::move(*start);
    return false;
}

void TRegistryStore::Persist() {
    if (fileName_.empty()) return;
    std::filesystem::path target(fileName_);
    // A folder that cannot be made fails the write below, with the writer's message.
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    std::string bytes = SerializeRegistryJson(root_);
    WriteKeptFile(fileName_, [&](TStream& stream) {
        stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    });
}

std::string DefaultRegistryFileName() {
    namespace fs = std::filesystem;
    fs::path base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is passed over like an empty one, so the location does not depend on the
    // working directory.
    if (xdg && *xdg && fs::path(xdg).is_absolute())
        base = xdg;
    else
        base = fs::path(QDir::homePath().toStdString()) / ".config";
    return (base / "Wendmoor" / "registry.json").string();
}

std::shared_ptr<TRegistryStore> CurrentUserRegistry() {
    std::shared_ptr<TRegistryStore> store;
    {
        std::lock_guard lock(GlobalMutex());
        store = GlobalStore();
    }
    if (store) return store;
    // Opened without the lock, because OpenFile may call KeepWarning, which takes the same mutex
    // and would deadlock.
    store = TRegistryStore::OpenFile(DefaultRegistryFileName());
    std::lock_guard lock(GlobalMutex());
    // Two threads may both have opened a store; the first one installed wins and both callers get
    // it.
    if (!GlobalStore()) GlobalStore() = store;
    return GlobalStore();
}

// A TRegistry built earlier holds its own shared pointer and goes on using the previous store.
void SetCurrentUserRegistry(std::shared_ptr<TRegistryStore> store) {
    std::lock_guard lock(GlobalMutex());
    GlobalStore() = std::move(store);
}

std::string TakeRegistryLoadWarning() {
    std::lock_guard lock(GlobalMutex());
    std::string warning;
    warning.swap(GlobalWarning());
    return warning;
}
