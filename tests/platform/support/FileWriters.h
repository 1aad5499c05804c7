#pragma once
// The three writers of files, each saving a tag as its new content: a document (WriteKeptFile), the
// settings store (which writes its whole file on a change) and a slice (WriteFileSafely).
#include "platform/base/Exceptions.h"
#include "platform/io/SafeFile.h"
#include "platform/io/Streams.h"
#include "platform/registry/RegistryStore.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

namespace ptest {

enum class Writer { Document, Settings, Slice };

inline const char* WriterName(Writer writer) {
    return writer == Writer::Document ? "document" : writer == Writer::Settings ? "settings" : "slice";
}

// How GoogleTest shows a writer in the names and failures of parameterised tests.
inline void PrintTo(Writer writer, std::ostream* out) {
    *out << WriterName(writer);
}

// What the writer finds in a file it replaces: for the settings store, what it writes for a first
// key (made at scratch, which is then removed).
inline std::string OldBytes(Writer writer, const std::string& scratch) {
    if (writer != Writer::Settings) return "the old bytes of the file";
    TRegistryStore::OpenFile(scratch)->CreateKey({"Software"});
    std::ifstream in(scratch, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::remove(scratch.c_str());
    return bytes;
}

// Saves tag at path the writer's way: "" when saved, else "<exception type>: <message>", or
// "settings: <message>" from the store, which raises nothing.
inline std::string Save(Writer writer, const std::string& path, const std::string& tag) {
    try {
        if (writer == Writer::Settings) {
            auto store = TRegistryStore::OpenFile(path);
            const std::string warning = TakeRegistryLoadWarning();
            if (!warning.empty()) return "settings: " + warning;
            return store->CreateKey({"Software", tag}) ? "" : "settings: " + store->WriteError();
        }
        auto write = [&tag](TStream& s) { s.WriteBuffer(tag.data(), static_cast<int64_t>(tag.size())); };
        if (writer == Writer::Document)
            WriteKeptFile(path, write);
        else
            WriteFileSafely(path, write);
        return "";
    } catch (const EOutOfSpace& e) {
        return "EOutOfSpace: " + e.Message();
    } catch (const EWriteError& e) {
        return "EWriteError: " + e.Message();
    } catch (const EFCreateError& e) {
        return "EFCreateError: " + e.Message();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
}

// Whether bytes are what Save wrote for tag.
inline bool HoldsSaved(Writer writer, const std::string& bytes, const std::string& tag) {
    if (writer != Writer::Settings) return bytes == tag;
    return bytes.find("\"" + tag + "\"") != std::string::npos;
}

} // namespace ptest
