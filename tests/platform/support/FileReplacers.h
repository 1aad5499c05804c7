#pragma once
// The ways the program replaces a file, each saving a tag as the file's new content: a picture
// (WriteFileSafely, made durable), the page (WriteFileSafely, not durable), a slice (a TPendingFile
// written, then committed, as the slice threads do), a document (WriteKeptFile) and the settings
// store (which writes its whole file when a value changes).
#include "platform/base/Exceptions.h"
#include "platform/io/SafeFile.h"
#include "platform/io/Streams.h"
#include "platform/registry/RegistryStore.h"
#include "platform/support/TextFiles.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace ptest {

enum class Replacer { Picture, Page, Slice, Document, Settings };

// Each replacer's name, and a name its files have, in the order of the enumeration.
struct ReplacerNames {
    const char* name;
    const char* file;
};
inline constexpr ReplacerNames kReplacerNames[] = {{"picture", "logo.bmp"},
                                                   {"page", "index.html"},
                                                   {"slice", "index_r1_c2.gif"},
                                                   {"document", "banner.lmd"},
                                                   {"settings", "registry.json"}};

inline const char* ReplacerName(Replacer replacer) {
    return kReplacerNames[static_cast<int>(replacer)].name;
}

inline void PrintTo(Replacer replacer, std::ostream* out) {
    *out << ReplacerName(replacer);
}

// A name the replacer's files have.
inline const char* FileNameOf(Replacer replacer) {
    return kReplacerNames[static_cast<int>(replacer)].file;
}

// What a replacement raised: the exception's type ("" from the settings store, which keeps only the
// message) and its message; both empty when the file was replaced.
struct Raised {
    std::string type;
    std::string message;
    bool operator==(const Raised&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Raised& raised) {
    if (raised.type.empty() && raised.message.empty()) return out << "nothing raised";
    return out << (raised.type.empty() ? "settings" : raised.type) << ": " << raised.message;
}

// Changes the store's one value to tag; false when that could not be stored.
inline bool SetTag(TRegistryStore& store, const std::string& tag) {
    return store.SetValue({}, "Tag", TRegDataType::rdString, std::vector<uint8_t>(tag.begin(), tag.end()));
}

// The content of an old file the replacer reads: for the settings store, a settings file it wrote
// itself (at scratch, which is removed again).
inline std::string OldContent(Replacer replacer, const std::string& scratch) {
    if (replacer != Replacer::Settings) return "the old bytes of the file";
    SetTag(*TRegistryStore::OpenFile(scratch), "old");
    std::string bytes = ReadText(scratch);
    std::remove(scratch.c_str());
    return bytes;
}

// Saves tag at path the replacer's way: what that raised, nothing when the file was replaced.
inline Raised Replace(Replacer replacer, const std::string& path, const std::string& tag) {
    const auto write = [&tag](TStream& s) { s.WriteBuffer(tag.data(), static_cast<int64_t>(tag.size())); };
    try {
        switch (replacer) {
        case Replacer::Picture:
            WriteFileSafely(path, write, true);
            break;
        case Replacer::Page:
            WriteFileSafely(path, write, false);
            break;
        case Replacer::Slice: {
            TPendingFile file(path);
            file.Write(write, false);
            file.Commit();
            break;
        }
        case Replacer::Document:
            WriteKeptFile(path, write);
            break;
        case Replacer::Settings: {
            auto store = TRegistryStore::OpenFile(path);
            const std::string warning = TakeRegistryLoadWarning();
            if (!warning.empty()) return {"load warning", warning};
            if (!SetTag(*store, tag)) return {"", store->WriteError()};
            break;
        }
        }
        return {};
    } catch (const EOutOfSpace& e) {
        return {"EOutOfSpace", e.Message()};
    } catch (const EWriteError& e) {
        return {"EWriteError", e.Message()};
    } catch (const EFCreateError& e) {
        return {"EFCreateError", e.Message()};
    } catch (const std::exception& e) {
        return {"other", e.what()};
    }
}

// Whether bytes are what Replace saved for tag.
inline bool HoldsTag(Replacer replacer, const std::string& bytes, const std::string& tag) {
    if (replacer != Replacer::Settings) return bytes == tag;
    return bytes.find("\"" + tag + "\"") != std::string::npos;
}

} // namespace ptest
