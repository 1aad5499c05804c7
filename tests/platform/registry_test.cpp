/*
 * Checks a registry emulated on key trees, first through stores made in memory and then through
 * stores backed by a JSON file. Tests reach a store through TRegistry objects, and several of
 * these can share one store, so a change made by one is seen by the others. File tests write
 * through one store, then open the same path again to see what really reached the disk. A load
 * problem is not raised but left as a process-wide warning, which TakeRegistryLoadWarning hands
 * out and clears, so tests must take it at the right moment.
 */
#include "platform/base/Exceptions.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/RegistryStoreJson.h"
#include "platform/support/TextFiles.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

// Turns a raised ERegistryException into its message so that tests can compare texts. An exception
// of an unrelated type passes through and fails the test, and a call that raises nothing gives a
// marker that matches no expected message.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ERegistryException& e) {
        return e.what();
    }
    return "(no error)";
}

// Gives each file test its own temporary folder, which QTemporaryDir removes with the fixture, so
// no settings file carries over from one test to the next.
class RegistryFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The Wendmoor folder is not created here: tests that start by writing through a store
        // also show that the store makes it, while tests that place a file themselves must call
        // mkpath first.
        path = dir.filePath("Wendmoor/registry.json").toStdString();
        // Drops a warning an earlier test may have left, since the tests below compare the warning
        // with the empty string.
        TakeRegistryLoadWarning();
    }
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show up.
    // QDir sorts by name by default, which lets callers compare against a fixed list.
    std::vector<std::string> FilesInStoreDir() const {
        std::vector<std::string> names;
        for (const QString& n : QDir(dir.filePath("Wendmoor")).entryList(QDir::Files | QDir::Hidden))
            names.push_back(n.toStdString());
        return names;
    }
    // Opens key "\\K" and writes "Keep" = "old" into it; returns the file as it then is.
    std::string WriteKeep(TRegistry& reg) const {
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns a string.
        EXPECT_TRUE(reg.OpenKey("\\K", true));
        reg.WriteString("Keep", "old");
        return ptest::ReadText(path);
    }
    QTemporaryDir dir;
    std::string path;
};

} // namespace

TEST(Registry, ValuesKeepTheirTypeAndData) {
    TRegistry reg(std::make_shared<TRegistryStore>());
    ASSERT_TRUE(reg.OpenKey("\\Software\\Wendmoor\\Test", true));
    reg.WriteString("Text", "hello");
    reg.WriteExpandString("Expand", "$HOME/x");
    // The unsigned 0x8000000C is 2147483660; less 4294967296 that is -2147483636, so this write
    // covers a value with the top bit set.
    reg.WriteInteger("Number", -2147483636); // 0x8000000C, a system colour
    reg.WriteBool("Flag", true);
    reg.WriteBinaryData("Blob", {0, 1, 255});
    // The length is given because a string built from the literal alone would stop at the zero and
    // hold just "ab".
    reg.WriteString("WithZero", std::string("ab\0cd", 5));

    EXPECT_EQ(reg.GetDataType("Text"), TRegDataType::rdString);
    EXPECT_EQ(reg.GetDataType("Expand"), TRegDataType::rdExpandString);
    EXPECT_EQ(reg.GetDataType("Number"), TRegDataType::rdInteger);
    // A Boolean has no type of its own: it is stored as the integer 1 or 0, which is why
    // ReadInteger works on it too.
    EXPECT_EQ(reg.GetDataType("Flag"), TRegDataType::rdInteger);
    EXPECT_EQ(reg.GetDataType("Blob"), TRegDataType::rdBinary);
    // Asking for the type of a missing value gives rdUnknown instead of raising.
    EXPECT_EQ(reg.GetDataType("Missing"), TRegDataType::rdUnknown);

    EXPECT_EQ(reg.ReadString("Text"), "hello");
    EXPECT_EQ(reg.ReadString("Expand"), "$HOME/x"); // not expanded
    EXPECT_EQ(reg.ReadInteger("Number"), static_cast<int32_t>(0x8000000Cu));
    EXPECT_TRUE(reg.ReadBool("Flag"));
    EXPECT_EQ(reg.ReadInteger("Flag"), 1);
    EXPECT_EQ(reg.ReadBinaryData("Blob"), (std::vector<uint8_t>{0, 1, 255}));
    EXPECT_EQ(reg.ReadString("WithZero"), "ab"); // text ends at its first zero
}

TEST(Registry, ValueNamesKeepCreationOrderAndIgnoreAsciiCase) {
    TRegistry reg(std::make_shared<TRegistryStore>());
    ASSERT_TRUE(reg.OpenKey("\\K", true));
    // The order chosen matches neither an alphabetical nor a numeric sort, so a container that
    // sorts its names would fail the check.
    for (const char* name : {"zeta", "Alpha", "mid", "2", "10", "1"})
        reg.WriteInteger(name, 1);
    // The write also changes the type from integer to text, and even then the value is not moved
    // to the end.
    reg.WriteString("ALPHA", "replaced"); // same value: keeps its place and its name
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"zeta", "Alpha", "mid", "2", "10", "1"}));
    EXPECT_EQ(reg.ReadString("alpha"), "replaced");
    EXPECT_TRUE(reg.DeleteValue("MID"));
    // The first delete matched "mid" despite the capitals, so nothing is left for the second,
    // which reports false.
    EXPECT_FALSE(reg.DeleteValue("mid"));
    // A value deleted and written again counts as new and goes to the end, unlike one that is
    // overwritten.
    reg.WriteInteger("mid", 2);
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"zeta", "Alpha", "2", "10", "1", "mid"}));
    // Only ASCII letters fold: these two are different names.
    reg.WriteString("\xC3\x84", "upper");
    // These bytes are the UTF-8 forms of a capital and a small a with diaeresis. With Unicode case
    // folding, this write would replace the value written just before.
    reg.WriteString("\xC3\xA4", "lower");
    EXPECT_EQ(reg.ReadString("\xC3\x84"), "upper");
    EXPECT_EQ(reg.ReadString("\xC3\xA4"), "lower");
}

// Sets apart three outcomes: a value of the wrong type raises one message, a missing integer or
// Boolean raises another, and a missing text reads as empty without raising.
TEST(Registry, ReadsOfMissingOrOtherTypesFollowTheRules) {
    TRegistry reg(std::make_shared<TRegistryStore>());
    ASSERT_TRUE(reg.OpenKey("\\K", true));
    reg.WriteInteger("Dword", 7);
    reg.WriteString("Text", "7");
    reg.WriteString("EmptyText", "");
    reg.WriteBinaryData("EmptyBlob", {});
    reg.WriteBinaryData("Blob", {1});

    struct Case {
        const char* what;
        std::function<void()> read;
        const char* error;
    };
    // The lambdas hold reg by reference and run only in the loop below, while reg is still alive.
    const Case cases[] = {
        {"a DWORD where a text is expected", [&] { reg.ReadString("Dword"); },
         "Invalid data type for 'Dword'"},
        {"binary data as text", [&] { reg.ReadString("Blob"); }, "Invalid data type for 'Blob'"},
        {"a text as integer", [&] { reg.ReadInteger("Text"); }, "Invalid data type for 'Text'"},
        {"binary data as Boolean", [&] { reg.ReadBool("Blob"); }, "Invalid data type for 'Blob'"},
        {"a missing integer", [&] { reg.ReadInteger("Nope"); }, "Failed to get data for 'Nope'"},
        {"a missing Boolean", [&] { reg.ReadBool("Nope"); }, "Failed to get data for 'Nope'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.read), c.error) << c.what;

    // Unlike ReadInteger, ReadString does not tell a missing value from an empty one; a caller
    // that needs the difference has to ask ValueExists or GetDataType.
    EXPECT_EQ(reg.ReadString("Nope"), "");
    EXPECT_EQ(reg.ReadString("EmptyText"), "");
    EXPECT_EQ(reg.ReadString("EmptyBlob"), ""); // no data at all: empty, whatever the type
    EXPECT_EQ(reg.ReadInteger("Dword"), 7);
}

// Covers three reasons for a refused write: no key open, a key opened for reading only, and a key
// deleted after it was opened. The objects share one store, so each sees what the others did to
// it.
TEST(Registry, WritesThatCannotBeStoredRaise) {
    auto store = std::make_shared<TRegistryStore>();
    TRegistry writer(store);
    ASSERT_TRUE(writer.OpenKey("\\A\\B", true));
    writer.WriteInteger("X", 1);

    TRegistry closed(store);
    EXPECT_EQ(ErrorOf([&] { closed.WriteString("Name", "v"); }), "Failed to set data for 'Name'");

    TRegistry readOnly(store);
    ASSERT_TRUE(readOnly.OpenKeyReadOnly("\\a\\b"));
    EXPECT_EQ(ErrorOf([&] { readOnly.WriteInteger("X", 2); }), "Failed to set data for 'X'");
    EXPECT_EQ(ErrorOf([&] { readOnly.WriteBool("Y", true); }), "Failed to set data for 'Y'");
    // Deleting through a read-only key reports false, where writing raises.
    EXPECT_FALSE(readOnly.DeleteValue("X"));
    EXPECT_EQ(readOnly.ReadInteger("X"), 1);

    // The key is deleted through another object while writer still has "\\A\\B" open, so writer is
    // left with a key that no longer exists.
    ASSERT_TRUE(TRegistry(store).DeleteKey("\\A"));
    EXPECT_EQ(ErrorOf([&] { writer.WriteInteger("X", 3); }), "Failed to set data for 'X'");
    EXPECT_FALSE(store->KeyExists({"A", "B"})); // a write into a deleted key does not bring it back
}

TEST(Registry, KeysOpenCreateAndDeleteRecursively) {
    auto store = std::make_shared<TRegistryStore>();
    TRegistry reg(store);
    EXPECT_FALSE(reg.OpenKeyReadOnly("\\Software\\Wendmoor"));
    EXPECT_FALSE(reg.OpenKey("\\Software\\Wendmoor", false));
    EXPECT_FALSE(store->KeyExists({"Software"})); // opening without creating creates nothing

    ASSERT_TRUE(reg.OpenKey("\\Software\\Wendmoor\\Grid Loom\\1.0", true));
    reg.WriteString("FileSep", "-");
    // Without a leading backslash the path continues from the open key; with one, as in the call
    // after the next write, it starts again from the root.
    ASSERT_TRUE(reg.OpenKey("PrevDocs", true)); // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "\\Software\\Wendmoor\\Grid Loom\\1.0\\PrevDocs");
    reg.WriteString("1", "/tmp/a.lmd");
    // This sibling differs from "Grid Loom" by a space and a capital. It is there to show that
    // deleting one leaves the other, and opening it moves reg out of the branch deleted below.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Wendmoor\\Gridloom\\1.0", true));

    EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\wendmoor\\grid loom\\1.0\\prevdocs"));
    TRegistry maker(store);
    ASSERT_TRUE(maker.OpenKey("\\Software\\Wendmoor", false));
    // Lists the direct children of the open key; deeper keys such as "1.0" and "PrevDocs" do not
    // appear.
    EXPECT_EQ(maker.GetKeyNames(), (std::vector<std::string>{"Grid Loom", "Gridloom"}));

    EXPECT_TRUE(reg.DeleteKey("\\Software\\Wendmoor\\Grid Loom"));
    // The delete named only "Grid Loom", yet the keys two levels down must be gone with it.
    EXPECT_FALSE(reg.KeyExists("\\Software\\Wendmoor\\Grid Loom\\1.0\\PrevDocs"));
    EXPECT_FALSE(reg.DeleteKey("\\Software\\Wendmoor\\Grid Loom"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Wendmoor\\Gridloom\\1.0"));
    EXPECT_FALSE(reg.DeleteKey("\\")); // never the root
}

TEST_F(RegistryFile, ReloadAfterRestartKeepsTypesOrderAndBytes) {
    // The bytes FF and FE never occur in UTF-8, while JSON text is Unicode, so the store has to
    // write such a string in a form that brings back the exact bytes.
    const std::string oddBytes = "/home/x/\xFF\xFE.lmd"; // not UTF-8
    {
        // The enclosing block ends this object before the file is opened again, as a restart of
        // the program would.
        TRegistry reg(TRegistryStore::OpenFile(path));
        ASSERT_TRUE(reg.OpenKey("\\Software\\Wendmoor\\Gridloom\\1.0", true));
        reg.WriteString("FileSep", "_");
        reg.WriteInteger("BackColor", static_cast<int32_t>(0x8000000Cu));
        reg.WriteExpandString("Path", "%HOME%");
        reg.WriteBinaryData("Blob", {0xde, 0xad});
        reg.WriteString("Odd", oddBytes);
        reg.WriteBool("GenHTML", false);
    }
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
    // The file did not exist when the store was first opened, and that is not a damaged file: no
    // warning is due.
    EXPECT_EQ(TakeRegistryLoadWarning(), "");

    TRegistry reg(TRegistryStore::OpenFile(path));
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\wendmoor\\gridloom\\1.0"));
    EXPECT_EQ(reg.GetValueNames(),
              (std::vector<std::string>{"FileSep", "BackColor", "Path", "Blob", "Odd", "GenHTML"}));
    EXPECT_EQ(reg.ReadString("FileSep"), "_");
    EXPECT_EQ(reg.ReadInteger("BackColor"), static_cast<int32_t>(0x8000000Cu));
    EXPECT_EQ(reg.GetDataType("Path"), TRegDataType::rdExpandString);
    EXPECT_EQ(reg.ReadBinaryData("Blob"), (std::vector<uint8_t>{0xde, 0xad}));
    EXPECT_EQ(reg.ReadString("Odd"), oddBytes);
    EXPECT_FALSE(reg.ReadBool("GenHTML"));
    EXPECT_EQ(TakeRegistryLoadWarning(), "");
}

// Pins the format on disk, which the round-trip tests cannot do: they would still pass if writer
// and reader changed together.
TEST_F(RegistryFile, FileHasTheDocumentedLayout) {
    {
        TRegistry reg(TRegistryStore::OpenFile(path));
        ASSERT_TRUE(reg.OpenKey("\\Software", true));
        reg.WriteString("b", "x");
        // Stored in the file as unsigned: -1 becomes 4294967295, not a negative number.
        reg.WriteInteger("a", static_cast<int32_t>(0xFFFFFFFFu));
        reg.WriteBinaryData("c", {0x0a, 0xff});
    }
    QJsonParseError err{};
    // Parsed with Qt directly instead of ParseRegistryJson, so the check does not depend on the
    // reader that belongs to the writer.
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(ptest::ReadText(path)), &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError);
    QJsonObject top = doc.object();
    EXPECT_EQ(top["format"].toString(), "Wendmoor registry");
    EXPECT_EQ(top["version"].toInt(), 1);
    QJsonArray keys = top["root"].toObject()["keys"].toArray();
    // ASSERT, because the lines after it index into the array.
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys[0].toObject()["name"].toString(), "Software");
    QJsonArray values = keys[0].toObject()["values"].toArray();
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[0].toObject(), (QJsonObject{{"name", "b"}, {"type", "text"}, {"data", "x"}}));
    EXPECT_EQ(values[1].toObject(), (QJsonObject{{"name", "a"}, {"type", "dword"}, {"data", 4294967295.0}}));
    EXPECT_EQ(values[2].toObject(), (QJsonObject{{"name", "c"}, {"type", "binary"}, {"data", "0aff"}}));
}

TEST_F(RegistryFile, FailingWriteLeavesTheOldFileAndTheStore) {
    TRegistry reg(TRegistryStore::OpenFile(path));
    const std::string before = WriteKeep(reg);
    // With an empty text here, the later comparison with the file would prove nothing.
    ASSERT_FALSE(before.empty());

    std::string error;
    {
        // The new value alone has 4096 bytes, far more than the 16 left above the old size, so the
        // write is certain to hit the limit. The limit is confined to this block, so the checks
        // run without it.
        FileSizeLimit limit(before.size() + 16); // a write of the store beyond it fails midway
        error = ErrorOf([&] { reg.WriteString("Big", std::string(4096, 'x')); });
    }

    EXPECT_EQ(error, "Failed to set data for 'Big'");
    EXPECT_EQ(ptest::ReadText(path), before);
    EXPECT_FALSE(reg.ValueExists("Big"));                                      // the store is as before
    EXPECT_EQ(FilesInStoreDir(), (std::vector<std::string>{"registry.json"})); // no temporary file left
    EXPECT_EQ(TRegistry(TRegistryStore::OpenFile(path)).OpenKeyReadOnly("\\K"), true);
}

// Between BeginUpdate and EndUpdate, changes are visible to reads but not written to the file.
// EndUpdate writes them together, and if that fails the store returns to its state before
// BeginUpdate.
TEST_F(RegistryFile, GroupedChangesAreStoredOnceAndUndoneTogether) {
    TRegistry reg(TRegistryStore::OpenFile(path));
    const std::string before = WriteKeep(reg);

    reg.BeginUpdate();
    reg.WriteString("Keep", "new");
    for (int i = 0; i < 1000; ++i)
        reg.WriteInteger(std::to_string(i), i);
    EXPECT_TRUE(reg.DeleteValue("500"));
    EXPECT_EQ(ptest::ReadText(path), before); // nothing stored yet
    EXPECT_EQ(reg.ReadString("Keep"), "new");
    bool stored = true;
    {
        FileSizeLimit limit(before.size() + 16);
        // A failed group is reported by the return value, whereas a single failed write raises.
        stored = reg.EndUpdate();
    }
    EXPECT_FALSE(stored);
    EXPECT_EQ(ptest::ReadText(path), before);
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"Keep"})); // all undone
    EXPECT_EQ(reg.ReadString("Keep"), "old");
    EXPECT_EQ(FilesInStoreDir(), (std::vector<std::string>{"registry.json"}));

    // A second group on the same object shows that the failed one left it usable, with nothing of
    // the first group stored along with it.
    reg.BeginUpdate();
    reg.WriteInteger("2", 2);
    reg.WriteInteger("1", 1);
    EXPECT_TRUE(reg.DeleteValue("KEEP"));
    EXPECT_TRUE(reg.EndUpdate());
    TRegistry again(TRegistryStore::OpenFile(path));
    ASSERT_TRUE(again.OpenKeyReadOnly("\\K"));
    EXPECT_EQ(again.GetValueNames(), (std::vector<std::string>{"2", "1"}));
}

TEST_F(RegistryFile, EachDamagedFileIsKeptUpToTheNewestFive) {
    // The test writes the damaged files itself, before a store has had the chance to create the
    // folder.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Wendmoor")));
    for (int i = 1; i <= 7; ++i) {
        ptest::WriteText(path, "damaged " + std::to_string(i));
        TRegistryStore::OpenFile(path);
        EXPECT_NE(TakeRegistryLoadWarning(), "") << i;
    }
    // The newest copy has the plain ".bad" name and older ones move up by one number. After seven
    // rounds ".bad" holds 7 and ".bad.1" to ".bad.4" hold 6, 5, 4 and 3; copies 1 and 2 have
    // dropped out.
    EXPECT_EQ(ptest::ReadText(path + ".bad"), "damaged 7");
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(ptest::ReadText(path + ".bad." + std::to_string(i)), "damaged " + std::to_string(7 - i));
    EXPECT_EQ(FilesInStoreDir(),
              (std::vector<std::string>{"registry.json.bad", "registry.json.bad.1", "registry.json.bad.2",
                                        "registry.json.bad.3", "registry.json.bad.4"}));
}

TEST_F(RegistryFile, DamagedFileIsSetAsideAndTreatedAsEmpty) {
    // Each text breaks one rule of the format, and most are valid JSON, so the reader must check
    // more than syntax. For example, 4294967296 is one above the largest 32-bit number, and "0g"
    // has the right length but a digit that is not hexadecimal. The first entry gives its length
    // because it begins with a zero byte.
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", std::string("\x00\x01garbage", 9)},
        {"truncated", R"({"format": "Wendmoor registry", "version": 1, "root": {"values": [)"},
        {"another format", R"({"format": "other", "version": 1, "root": {}})"},
        {"unknown version", R"({"format": "Wendmoor registry", "version": 2, "root": {}})"},
        {"number out of range",
         R"({"format":"Wendmoor registry","version":1,"root":{"values":[{"name":"a","type":"dword","data":4294967296}]}})"},
        {"number with a fraction",
         R"({"format":"Wendmoor registry","version":1,"root":{"values":[{"name":"a","type":"dword","data":1.5}]}})"},
        {"bad hex",
         R"({"format":"Wendmoor registry","version":1,"root":{"values":[{"name":"a","type":"binary","data":"0g"}]}})"},
        {"unknown type",
         R"({"format":"Wendmoor registry","version":1,"root":{"values":[{"name":"a","type":"qword","data":1}]}})"},
        {"names twice ignoring case",
         R"({"format":"Wendmoor registry","version":1,"root":{"values":[{"name":"a","type":"text","data":""},{"name":"A","type":"text","data":""}]}})"},
        {"key name with a backslash",
         R"({"format":"Wendmoor registry","version":1,"root":{"keys":[{"name":"a\\b"}]}})"},
        {"keys not a list", R"({"format":"Wendmoor registry","version":1,"root":{"keys":{}}})"},
    };
    for (const auto& [what, bytes] : cases) {
        // Removes the whole temporary folder, which mkpath then makes again, so that a ".bad" copy
        // from the previous case cannot pass for this one's.
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.filePath("Wendmoor")));
        ptest::WriteText(path, bytes);

        auto store = TRegistryStore::OpenFile(path);
        EXPECT_TRUE(store->Root().Values.empty() && store->Root().SubKeys.empty()) << what;
        // The damaged file is kept byte for byte, so its content can still be recovered by hand.
        EXPECT_EQ(ptest::ReadText(path + ".bad"), bytes) << what;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << what;
        // Kept in a variable because taking the warning clears it, as the check after next
        // confirms.
        std::string warning = TakeRegistryLoadWarning();
        EXPECT_NE(warning.find(path + ".bad"), std::string::npos) << what << ": " << warning;
        EXPECT_EQ(TakeRegistryLoadWarning(), "") << what; // said once

        // The store stays tied to the path after the damaged file is moved: a write creates a new
        // file there, which a second store then reads.
        TRegistry reg(store);
        ASSERT_TRUE(reg.OpenKey("\\New", true)) << what;
        reg.WriteInteger("X", 5);
        EXPECT_EQ(TRegistry(TRegistryStore::OpenFile(path)).KeyExists("\\New"), true) << what;
    }
}

// A settings file of the largest size is read; one byte longer, it is damaged, whether read from the
// file or parsed from its bytes.
TEST_F(RegistryFile, FileAboveSixteenMiBIsDamaged) {
    // Holds exactly one value, so the size of the root's value list tells whether the file was
    // accepted (1) or treated as empty (0).
    const std::string value =
        R"({"format":"Wendmoor registry","version":1,"root":{"values":[{"name":"a","type":"text","data":"x"}]}})";
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Wendmoor")));
    for (std::size_t size : {kMaxRegistryFileSize, kMaxRegistryFileSize + 1}) {
        const bool fits = size <= kMaxRegistryFileSize;
        // Trailing white space is valid JSON, so the two inputs differ in length alone and a
        // refusal can come only from the size limit.
        const std::string bytes =
            value + std::string(size - value.size(), ' '); // white space after the value
        TRegKey root;
        std::string error;
        EXPECT_EQ(ParseRegistryJson(bytes, root, error), fits) << size;
        EXPECT_EQ(error, fits ? "" : "the file is too large") << size;

        ptest::WriteText(path, bytes);
        auto store = TRegistryStore::OpenFile(path);
        EXPECT_EQ(store->Root().Values.size(), fits ? 1u : 0u) << size;
        const std::string warning = TakeRegistryLoadWarning();
        if (fits)
            EXPECT_EQ(warning, "");
        else
            EXPECT_NE(warning.find("(the file is too large)"), std::string::npos) << warning;
    }
}

TEST_F(RegistryFile, CurrentUserStoreLivesUnderXdgConfigHome) {
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, since setenv may invalidate the text that getenv returned; oldXdg is used
    // afterwards only to tell a variable that was set from one that was not.
    std::string saved = oldXdg ? oldXdg : "";
    setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1);
    EXPECT_EQ(DefaultRegistryFileName(), path);
    // Drops the current store, so that the TRegistry made below without a store goes to the file
    // under the new XDG_CONFIG_HOME.
    SetCurrentUserRegistry(nullptr);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Wendmoor", true));
        reg.WriteString("Where", "here");
    }
    EXPECT_NE(ptest::ReadText(path).find("\"Where\""), std::string::npos);

    setenv("XDG_CONFIG_HOME", "relative/dir", 1); // not absolute: ignored
    EXPECT_EQ(DefaultRegistryFileName(),
              (QDir::homePath() + "/.config/Wendmoor/registry.json").toStdString());
    // Unset and empty are different states of the environment, so each is restored as it was.
    if (oldXdg)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    // Leaves a store without a file behind, so that a later TRegistry made without a store does
    // not write into the real settings of whoever runs the tests.
    SetCurrentUserRegistry(std::make_shared<TRegistryStore>());
}

TEST(RegistryJson, SerialisedStoreParsesBackEqual) {
    TRegKey root;
    // A value with an empty name is legal and must survive the round trip.
    root.Values.Add({"", TRegDataType::rdString, {'d'}});
    TRegKey sub{"Sub", {}, {}};
    // Integer data are four bytes, lowest first: 0c 00 00 80 is 0x8000000C.
    sub.Values.Add({"n", TRegDataType::rdInteger, {0x0c, 0, 0, 0x80}});
    // Text that is not UTF-8 and ends in a zero byte: both must come back, although ReadString
    // would cut the text at the zero.
    sub.Values.Add({"t", TRegDataType::rdExpandString, {0xff, 0}});
    sub.Values.Add({"b", TRegDataType::rdBinary, {}});
    root.SubKeys.Add(sub);
    TRegKey back;
    std::string error;
    ASSERT_TRUE(ParseRegistryJson(SerializeRegistryJson(root), back, error)) << error;
    EXPECT_EQ(back, root);
}
