/*
 * Checks that the settings object reads itself from a registry store when constructed, and writes
 * itself back when saved or destroyed. The tests install a store as the current user's registry,
 * fill it through TRegistry, build the options, and compare either the loaded fields or what the
 * store holds once the options are gone. The store that is current when the options are destroyed
 * receives that last write, so the scopes and the order of SetCurrentUserRegistry calls matter.
 * Later tests use real files, a child run and a small mounted disk to check long lists, failed
 * writes and the messages reported for them.
 */
#include "core/Options.h"
#include "core/OptionsStartup.h"

#include "gif/GIFTypes.h"
#include "platform/base/Exceptions.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/Screen.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/ChildRun.h"
#include "support/FileSizeLimit.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const char* const kKey = "\\Software\\Wendmoor\\Gridloom\\1.0";
// Differs from kKey only in the spelling "Grid Loom", with a space and a capital L. Loading
// prefers this key when it exists, and saving removes it.
const char* const kOldKey = "\\Software\\Wendmoor\\Grid Loom\\1.0";
const char* const kPrevDocs = "\\Software\\Wendmoor\\Gridloom\\1.0\\PrevDocs";

using Fields = std::map<std::string, std::string>;

// The 21 settings as text, for comparing whole tables at once.
Fields FieldsOf(const TTranchelOptions& o) {
    // Widening to int64_t lets Booleans, enumerations and colours share one decimal form. A colour
    // with its top bit set comes out negative: 0x8000000C reads as -2147483636, which is why
    // kDefaults casts to int32_t first.
    auto n = [](int64_t v) { return std::to_string(v); };
    return {{"FileSep", o.FileSep},
            {"FileNumType", n(o.FileNumType)},
            {"GenHTML", n(o.GenHTML)},
            {"Indent", n(o.Indent)},
            {"ImageRoot", o.ImageRoot},
            {"ShowHTML", n(o.ShowHTML)},
            {"BackColor", n(o.BackColor)},
            {"DispLinks", n(o.DispLinks)},
            {"FormState", n(o.FormState)},
            {"MainFormTop", n(o.MainFormTop)},
            {"MainFormLeft", n(o.MainFormLeft)},
            {"MainFormRight", n(o.MainFormRight)},
            {"MainFormBottom", n(o.MainFormBottom)},
            {"MainColor", n(o.MainColor)},
            {"MaxDocs", n(o.MaxDocs)},
            {"SaveAsType", n(o.SaveAsType)},
            {"JPGCompQty", n(o.JPGCompQty)},
            {"JPGUseProg", n(o.JPGUseProg)},
            {"GIFUseProg", n(o.GIFUseProg)},
            {"GIFTrans", n(o.GIFTrans)},
            {"GIFTransColor", n(o.GIFTransColor)}};
}

// Defaults on a 1024 x 768 screen.
const Fields kDefaults = {
    {"FileSep", "_"},
    {"FileNumType", "0"},
    {"GenHTML", "0"},
    {"Indent", "2"},
    {"ImageRoot", "images"},
    {"ShowHTML", "1"},
    {"BackColor", "16777215"},
    {"DispLinks", "1"},
    {"FormState", "0"},
    {"MainFormTop", "10"},
    {"MainFormLeft", "10"},
    {"MainFormRight", "1014"},
    {"MainFormBottom", "668"},
    {"MainColor", std::to_string(static_cast<int32_t>(0x8000000Cu))},
    {"MaxDocs", "1"},
    {"SaveAsType", "0"},
    {"JPGCompQty", "90"},
    {"JPGUseProg", "0"},
    {"GIFUseProg", "0"},
    {"GIFTrans", "0"},
    {"GIFTransColor", "16777215"},
};

// Takes base by value, so the shared tables stay unchanged. A misspelled name in changes adds an
// extra entry, and the comparison with FieldsOf then fails instead of passing unnoticed.
Fields With(Fields base, const Fields& changes) {
    for (const auto& [k, v] : changes)
        base[k] = v;
    return base;
}

// Every one of the 21 values, stored with its proper type and a value other than the default.
void WriteFullKey(TRegistry& reg) {
    // Cases call this first and then overwrite or delete single values, so each of them differs
    // from a complete key in just the point it tests.
    reg.WriteString("FileSep", "-");
    reg.WriteInteger("FileNumType", 1);
    reg.WriteBool("GenHTML", true);
    reg.WriteInteger("Indent", 4);
    reg.WriteString("ImageRoot", "pics/");
    reg.WriteBool("ShowHTML", false);
    reg.WriteInteger("BackColor", 0x123456);
    reg.WriteBool("DispLinks", false);
    reg.WriteInteger("FormState", 2);
    reg.WriteInteger("MainFormTop", 20);
    reg.WriteInteger("MainFormLeft", 30);
    reg.WriteInteger("MainFormRight", 800);
    reg.WriteInteger("MainFormBottom", 600);
    reg.WriteInteger("MainColor", 0x654321);
    // MaxDocs is stored as a Boolean in spite of its name. It does not set the length of the
    // reopen list.
    reg.WriteBool("MaxDocs", false);
    reg.WriteInteger("SaveAsType", 1);
    reg.WriteInteger("JPGCompQty", 75);
    reg.WriteBool("JPGUseProg", true);
    reg.WriteBool("GIFUseProg", true);
    reg.WriteBool("GIFTrans", true);
    reg.WriteInteger("GIFTransColor", 0xFF00FF);
}

// What WriteFullKey stores, as FieldsOf prints it: Booleans become 0 or 1 and colours become
// decimal, so 0x123456 is 1193046 here. Change the two together.
const Fields kFull = {
    {"FileSep", "-"},          {"FileNumType", "1"},     {"GenHTML", "1"},
    {"Indent", "4"},           {"ImageRoot", "pics/"},   {"ShowHTML", "0"},
    {"BackColor", "1193046"},  {"DispLinks", "0"},       {"FormState", "2"},
    {"MainFormTop", "20"},     {"MainFormLeft", "30"},   {"MainFormRight", "800"},
    {"MainFormBottom", "600"}, {"MainColor", "6636321"}, {"MaxDocs", "0"},
    {"SaveAsType", "1"},       {"JPGCompQty", "75"},     {"JPGUseProg", "1"},
    {"GIFUseProg", "1"},       {"GIFTrans", "1"},        {"GIFTransColor", "16711935"},
};

// GoogleTest builds a new fixture for each test, so every test starts with its own empty store in
// memory.
class OptionsTest : public ::testing::Test {
public:
    void SetUp() override { SetCurrentUserRegistry(store); }
    // Runs after the locals of the test body are destroyed, so options declared there have already
    // saved. The fresh store keeps later code from reaching this test's data.
    void TearDown() override { SetCurrentUserRegistry(std::make_shared<TRegistryStore>()); }
    // Creates the key if it is absent, so calling this and dropping the result is enough to leave
    // an empty key behind. It uses EXPECT because ASSERT cannot be used in a function that returns
    // a value.
    TRegistry Open(const char* key) {
        TRegistry reg(store);
        EXPECT_TRUE(reg.OpenKey(key, true));
        return reg;
    }
    // Open works on this member, while the options use the installed registry. A test that
    // replaces the store must also pass the new one to SetCurrentUserRegistry, or the two drift
    // apart.
    std::shared_ptr<TRegistryStore> store = std::make_shared<TRegistryStore>();
};

} // namespace

TEST_F(OptionsTest, LoadTableOfStoreContents) {
    struct Case {
        const char* what;
        // Receives the fixture as a parameter, so the lambdas need no capture and Open reaches the
        // store made for the current case.
        std::function<void(OptionsTest&)> fill;
        Fields expected;
    };
    // Fields are read in the order of the table, and the first one that cannot be read ends the
    // loading, leaving it and all later ones at their defaults. A key without values shows the
    // exception for text: the missing FileSep reads as empty and loading goes on, then the missing
    // number FileNumType stops it.
    const Case cases[] = {
        {"no key", [](OptionsTest&) {}, kDefaults},
        {"a key without values", [](OptionsTest& t) { t.Open(kKey); }, With(kDefaults, {{"FileSep", ""}})},
        {"every value",
         [](OptionsTest& t) {
             auto reg = t.Open(kKey);
             WriteFullKey(reg);
         },
         kFull},
        {"FileSep stored as a number",
         [](OptionsTest& t) {
             auto reg = t.Open(kKey);
             WriteFullKey(reg);
             // A wrong type differs from a missing value: FileSep keeps its default "_" instead of
             // becoming empty. As it is the first field, nothing after it is loaded either.
             reg.WriteInteger("FileSep", 5);
         },
         kDefaults},
        {"BackColor stored as text",
         [](OptionsTest& t) {
             auto reg = t.Open(kKey);
             WriteFullKey(reg);
             // The six fields before BackColor keep their stored values. BackColor and everything
             // after it fall back to defaults, although the later values are present and valid.
             reg.WriteString("BackColor", "white");
         },
         With(kDefaults, {{"FileSep", "-"},
                          {"FileNumType", "1"},
                          {"GenHTML", "1"},
                          {"Indent", "4"},
                          {"ImageRoot", "pics/"},
                          {"ShowHTML", "0"}})},
        {"FileNumType 257 and SaveAsType 258 keep their low byte",
         [](OptionsTest& t) {
             auto reg = t.Open(kKey);
             WriteFullKey(reg);
             // 257 is 0x101, so its low byte is 1, and 258 is 0x102, which gives 2. The range
             // check therefore applies to the low byte, not to the whole number.
             reg.WriteInteger("FileNumType", 257);
             reg.WriteInteger("SaveAsType", 258);
         },
         With(kFull, {{"FileNumType", "1"}, {"SaveAsType", "2"}})},
        {"FileNumType and SaveAsType out of range read as defaults, the rest goes on",
         [](OptionsTest& t) {
             auto reg = t.Open(kKey);
             WriteFullKey(reg);
             // Each is one past the highest value accepted: FileNumType takes 0 and 1, SaveAsType
             // 0 to 2. Unlike a missing number, a value out of range does not stop the loading.
             reg.WriteInteger("FileNumType", 2);
             reg.WriteInteger("SaveAsType", 3);
         },
         With(kFull, {{"FileNumType", "0"}, {"SaveAsType", "0"}})},
        {"a Boolean is any number but 0",
         [](OptionsTest& t) {
             auto reg = t.Open(kKey);
             WriteFullKey(reg);
             reg.WriteInteger("GenHTML", -7);
         },
         kFull},
        {"a missing number stops the reading",
         [](OptionsTest& t) {
             auto reg = t.Open(kKey);
             WriteFullKey(reg);
             // MainFormLeft is still stored as 30, yet 10 is expected, because loading ends at the
             // missing value before it.
             reg.DeleteValue("MainFormTop");
         },
         With(kDefaults, {{"FileSep", "-"},
                          {"FileNumType", "1"},
                          {"GenHTML", "1"},
                          {"Indent", "4"},
                          {"ImageRoot", "pics/"},
                          {"ShowHTML", "0"},
                          {"BackColor", "1193046"},
                          {"DispLinks", "0"},
                          {"FormState", "2"}})},
        {"an older key beside the current one wins",
         [](OptionsTest& t) {
             auto reg = t.Open(kKey);
             WriteFullKey(reg);
             auto old = t.Open(kOldKey);
             old.WriteString("FileSep", "~");
             // The older key holds nothing after FileNumType, so loading stops at GenHTML. The
             // gaps are not filled from the current key, and GenHTML ends as 0 although that key
             // stores true.
             old.WriteInteger("FileNumType", 0);
         },
         With(kDefaults, {{"FileSep", "~"}})},
        {"an empty older key wins over a full current one",
         [](OptionsTest& t) {
             auto reg = t.Open(kKey);
             WriteFullKey(reg);
             // The existence of the older key alone decides the choice. FileSep becomes empty and
             // the rest are defaults, just as for an empty current key.
             t.Open(kOldKey);
         },
         With(kDefaults, {{"FileSep", ""}})},
    };
    for (const Case& c : cases) {
        // Must come before fill, which opens its keys through this member. Without a new store,
        // the older key left by one case would win in the next.
        store = std::make_shared<TRegistryStore>();
        SetCurrentUserRegistry(store);
        c.fill(*this);
        TTranchelOptions options(1024, 768);
        EXPECT_EQ(FieldsOf(options), c.expected) << c.what;
        options.PrevDocs.clear();
        SetCurrentUserRegistry(std::make_shared<TRegistryStore>()); // the destructor writes elsewhere
    }
}

TEST_F(OptionsTest, SaveWritesEveryValueWithItsTypeInOrder) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("registry.json").toStdString();
    // The file does not exist yet, so whatever is read back below was written when the options
    // were destroyed at the end of the block.
    SetCurrentUserRegistry(TRegistryStore::OpenFile(path));
    {
        TTranchelOptions options(1024, 768);
        options.FileSep = "";
        // The top bit makes this negative as a signed 32-bit number, but the file must hold the
        // unsigned form, 2147483663.
        options.MainColor = static_cast<TColor>(0x8000000Fu);
        options.PrevDocs = {"/a/1.lmd", "/a/2.lmd"};
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QJsonObject key = QJsonDocument::fromJson(QByteArray::fromStdString(bytes)).object()["root"].toObject();
    for (const char* name : {"Software", "Wendmoor", "Gridloom", "1.0"}) {
        QJsonArray keys = key["keys"].toArray();
        // Stops the test before keys[0] is used on an empty array, and also proves that saving
        // created no neighbouring keys on the way down.
        ASSERT_EQ(keys.size(), 1) << name;
        ASSERT_EQ(keys[0].toObject()["name"].toString(), name);
        key = keys[0].toObject();
    }
    // A vector rather than a map, because the order of the values in the file is part of what is
    // checked.
    std::vector<std::string> stored;
    for (const QJsonValue& v : key["values"].toArray()) {
        QJsonObject value = v.toObject();
        // A dword is a JSON number and text is a JSON string. toInteger is needed because
        // 2147483663 does not fit an int, for which toInt would return its default of 0.
        QString data =
            value["type"] == "dword" ? QString::number(value["data"].toInteger()) : value["data"].toString();
        stored.push_back(
            (value["name"].toString() + ":" + value["type"].toString() + ":" + data).toStdString());
    }
    const std::vector<std::string> expected = {
        "FileSep:text:",
        "FileNumType:dword:0",
        "GenHTML:dword:0",
        "Indent:dword:2",
        "ImageRoot:text:images",
        "ShowHTML:dword:1",
        "BackColor:dword:16777215",
        "DispLinks:dword:1",
        "FormState:dword:0",
        "MainFormTop:dword:10",
        "MainFormLeft:dword:10",
        "MainFormRight:dword:1014",
        "MainFormBottom:dword:668",
        "MainColor:dword:2147483663",
        "MaxDocs:dword:1",
        "SaveAsType:dword:0",
        "JPGCompQty:dword:90",
        "JPGUseProg:dword:0",
        "GIFUseProg:dword:0",
        "GIFTrans:dword:0",
        "GIFTransColor:dword:16777215",
    };
    EXPECT_EQ(stored, expected);
    QJsonArray prev = key["keys"].toArray()[0].toObject()["values"].toArray();
    ASSERT_EQ(prev.size(), 2);
    EXPECT_EQ(prev[0].toObject(), (QJsonObject{{"name", "1"}, {"type", "text"}, {"data", "/a/1.lmd"}}));
    EXPECT_EQ(prev[1].toObject(), (QJsonObject{{"name", "2"}, {"type", "text"}, {"data", "/a/2.lmd"}}));
}

TEST_F(OptionsTest, SaveRemovesTheOlderKeyAndKeepsTheMakersKey) {
    {
        auto old = Open(kOldKey);
        old.WriteString("FileSep", "~");
        // A second child of the older program key, so removing only its 1.0 key would not be
        // enough. Elsewhere, under the maker's key, has to survive.
        Open("\\Software\\Wendmoor\\Grid Loom\\Other");
        Open("\\Software\\Wendmoor\\Elsewhere");
    }
    {
        // Loads from the older key and, at the end of the block, saves under the current one and
        // removes the older.
        TTranchelOptions options(1024, 768);
        EXPECT_EQ(options.FileSep, "~");
    }
    TRegistry reg(store);
    EXPECT_FALSE(reg.KeyExists("\\Software\\Wendmoor\\Grid Loom"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Wendmoor\\Elsewhere"));
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reg.ReadString("FileSep"), "~");
    // GIFTransColor is the last value written, so finding it shows that the save ran to its end.
    EXPECT_EQ(reg.ReadInteger("GIFTransColor"), clWhite);
    TTranchelOptions again(1024, 768);
    EXPECT_EQ(FieldsOf(again), With(kDefaults, {{"FileSep", "~"}}));
}

TEST_F(OptionsTest, ReopenListReadsAllThenAddKeepsSixAndSaveDropsStaleValues) {
    {
        auto reg = Open(kPrevDocs);
        for (int i = 1; i <= 8; ++i)
            reg.WriteString(std::to_string(i), "/docs/" + std::to_string(i) + ".lmd");
    }
    std::vector<std::string> expected;
    {
        TTranchelOptions options(1024, 768);
        ASSERT_EQ(options.PrevDocs.size(), 8u); // no limit when reading
        options.AddPrevDoc("/docs/new.lmd");
        // Eight entries and one new make nine, and keeping six drops the three oldest from the
        // front. New paths go to the back.
        expected = {"/docs/4.lmd", "/docs/5.lmd", "/docs/6.lmd",
                    "/docs/7.lmd", "/docs/8.lmd", "/docs/new.lmd"};
        EXPECT_EQ(options.PrevDocs, expected);
    }
    TRegistry reg(store);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kPrevDocs));
    // Values 7 and 8 of the longer list must be gone. Overwriting 1 to 6 alone would leave them to
    // be loaded again next time.
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(reg.ReadString("6"), "/docs/new.lmd");
    EXPECT_EQ(TTranchelOptions(1024, 768).PrevDocs, expected);
}

TEST_F(OptionsTest, ReopenListTakesEnumerationOrderAndSkipsValuesThatAreNotText) {
    {
        // The names are deliberately neither numeric nor sorted. "b" was written first and so is
        // listed first, which shows that the order comes from the store and not from the names.
        // Expandable text counts as text, while the number and the binary value are passed over.
        auto reg = Open(kPrevDocs);
        reg.WriteString("b", "/x/first.lmd");
        reg.WriteInteger("2", 42);
        reg.WriteExpandString("a", "/x/second.lmd");
        reg.WriteBinaryData("3", {1, 2});
    }
    TTranchelOptions options(1024, 768);
    EXPECT_EQ(options.PrevDocs, (std::vector<std::string>{"/x/first.lmd", "/x/second.lmd"}));
}

TEST_F(OptionsTest, AddPrevDocComparesPathsExactly) {
    TTranchelOptions options(1024, 768);
    // The list never grows past three here, below the six that are kept, so only the comparison of
    // paths decides what changes.
    options.PrevDocs = {"/d/A.lmd", "/d/b.lmd"};
    options.AddPrevDoc("/d/A.lmd"); // already there: unchanged, keeps its place
    EXPECT_EQ(options.PrevDocs, (std::vector<std::string>{"/d/A.lmd", "/d/b.lmd"}));
    options.AddPrevDoc("/d/a.lmd"); // another file on this system
    EXPECT_EQ(options.PrevDocs, (std::vector<std::string>{"/d/A.lmd", "/d/b.lmd", "/d/a.lmd"}));
}

namespace {
// A store in which chosen values cannot be written.
class FailingStore : public TRegistryStore {
public:
    explicit FailingStore(std::vector<std::string> names) : names_(std::move(names)) {}
    bool SetValue(const TRegPath& path, const std::string& name, TRegDataType type,
                  const std::vector<uint8_t>& data) override {
        // Compares the name only and ignores the key, so "1" hits the first entry of the reopen
        // list while "Indent" hits a setting.
        for (const std::string& n : names_)
            if (n == name) return false;
        return TRegistryStore::SetValue(path, name, type, data);
    }

private:
    std::vector<std::string> names_;
};
} // namespace

TEST_F(OptionsTest, SaveIsBestEffortAndNeverThrows) {
    // The refused values are the first setting, one in the middle and the first reopen entry, so
    // each refusal has later writes that must still happen.
    store = std::make_shared<FailingStore>(std::vector<std::string>{"FileSep", "Indent", "1"});
    SetCurrentUserRegistry(store);
    // Held by pointer so that the destructor can be run inside EXPECT_NO_THROW.
    auto options = std::make_unique<TTranchelOptions>(1024, 768);
    options->JPGCompQty = 55;
    options->PrevDocs = {"/one.lmd", "/two.lmd"};
    EXPECT_FALSE(options->SaveToRegistry());
    EXPECT_NO_THROW(options.reset()); // the destructor writes again, quietly

    TRegistry reg(store);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    // 21 settings less the two refused.
    EXPECT_EQ(reg.GetValueNames().size(), 19u);
    EXPECT_FALSE(reg.ValueExists("Indent"));
    EXPECT_EQ(reg.ReadInteger("JPGCompQty"), 55);
    EXPECT_EQ(reg.ReadInteger("GIFTransColor"), clWhite);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kPrevDocs));
    // The second path keeps its own number. A refused entry leaves a gap and does not shift the
    // ones after it.
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"2"}));
    EXPECT_EQ(reg.ReadString("2"), "/two.lmd");
}

TEST_F(OptionsTest, SetImageRootStripsTrailingSlashes) {
    const std::pair<const char*, const char*> cases[] = {
        {"images/", "images"}, {"a/b\\/\\", "a/b"}, {"a\\b", "a\\b"}, {"//", ""}, {"", ""}, {"x", "x"},
    };
    TTranchelOptions options(1024, 768);
    for (const auto& [value, expected] : cases) {
        // Starts each case from the same value. Otherwise the empty string would follow "//",
        // which leaves ImageRoot empty, and would pass even if the setter did nothing.
        options.ImageRoot = "images";
        options.SetImageRoot(value);
        EXPECT_EQ(options.ImageRoot, expected) << value;
    }
    options.ImageRoot = "kept/"; // as read from the store
    // Setting the value already held changes nothing, so a trailing slash that came from the store
    // stays.
    options.SetImageRoot("kept/");
    EXPECT_EQ(options.ImageRoot, "kept/");
}

TEST_F(OptionsTest, SetMainFormBoundsTakesTopLeftWidthHeight) {
    TTranchelOptions options(1024, 768);
    // The last two numbers are stored as given, not added to the position: MainFormRight is 3, not
    // 2 + 3.
    options.SetMainFormBounds(1, 2, 3, 4);
    EXPECT_EQ(options.MainFormTop, 1);
    EXPECT_EQ(options.MainFormLeft, 2);
    EXPECT_EQ(options.MainFormRight, 3);
    EXPECT_EQ(options.MainFormBottom, 4);
}

namespace {
class FixedScreen : public ScreenService {
public:
    // Differs from the 1024 x 768 used elsewhere, so the bounds checked below can only come from
    // this screen.
    int Width() override { return 1280; }
    int Height() override { return 1024; }
};
} // namespace

TEST_F(OptionsTest, StartUpAndShutDown) {
    FixedScreen screen;
    InstallScreen(&screen);
    // Set to something other than run-length so that the change made at start-up can be seen.
    GIFDefaultCompression = cmLZW;
    {
        auto reg = Open(kKey);
        // With only FileSep stored, loading stops at FileNumType and the form bounds keep their
        // defaults: 1280 - 10 = 1270 and 1024 - 100 = 924.
        reg.WriteString("FileSep", ".");
    }
    {
        TTranchelOptionsScope scope;
        ASSERT_NE(TranchelOptions, nullptr);
        EXPECT_EQ(GIFDefaultCompression, cmRunLength);
        EXPECT_EQ(TranchelOptions->FileSep, ".");
        EXPECT_EQ(TranchelOptions->MainFormRight, 1270);
        EXPECT_EQ(TranchelOptions->MainFormBottom, 924);
        TranchelOptions->Indent = 7;
        TRegistry reg(store);
        ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
        EXPECT_FALSE(reg.ValueExists("Indent")); // nothing is written before the end
    }
    // The service was installed as a pointer to a local, so it is taken out before that local goes
    // away.
    InstallScreen(nullptr);
    EXPECT_EQ(TranchelOptions, nullptr);
    TRegistry reg(store);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reg.ReadInteger("Indent"), 7);
}

namespace {
// A settings file whose reopen list holds count text values, as a file the program could be given.
std::string ReopenListFile(int count) {
    std::string values;
    values.reserve(size_t(count) * 48);
    for (int i = 1; i <= count; ++i)
        values += (i > 1 ? "," : "") + std::string(R"({"name":")") + std::to_string(i) +
                  R"(","type":"text","data":"/d/)" + std::to_string(i) + R"(.lmd"})";
    // Wraps inner in a key that has no values of its own. Nested calls build the path from the
    // inside out.
    auto key = [](const char* name, const std::string& inner) {
        return std::string(R"({"name":")") + name + R"(","values":[],"keys":[)" + inner + "]}";
    };
    const std::string prevDocs = std::string(R"({"name":"PrevDocs","values":[)") + values + R"(],"keys":[]})";
    return R"({"format":"Wendmoor registry","version":1,"root":{"values":[],"keys":[)" +
           key("Software", key("Wendmoor", key("Gridloom", key("1.0", prevDocs)))) + "]}}";
}
} // namespace

// Start-up reads a long reopen list and shut-down writes it back, both in time that follows the
// file's size.
TEST(OptionsHostile, LongReopenListLoadsAndSavesWithinBounds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.filePath("Wendmoor").toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string file = ReopenListFile(280000);
    // Guards the size of the input: 280000 entries of a little over 50 bytes each must pass 12 <<
    // 20, or 12582912 bytes.
    ASSERT_GT(file.size(), 12u << 20);
    std::ofstream(folder + "/registry.json", std::ios::binary) << file;

    const ChildResult r = RunInChild(
        [&] {
            // Set before the registry is first used in the child, so that the settings come from
            // the file just written in the temporary folder.
            setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1);
            SetCurrentUserRegistry(nullptr);
            std::string loaded;
            {
                TTranchelOptions options(1024, 768);
                loaded = std::to_string(options.PrevDocs.size());
                if (!options.PrevDocs.empty()) loaded += " up to " + options.PrevDocs.back();
                options.AddPrevDoc("/d/new.lmd");
            }
            // Drops the store used so far, so the counts below come from the saved file and not
            // from what is still in memory.
            SetCurrentUserRegistry(nullptr);
            TRegistry reg;
            reg.OpenKeyReadOnly(kPrevDocs);
            // Everything worth checking is packed into one string, as that is what the child hands
            // back for the comparison at the end.
            return "loaded " + loaded + ", saved " + std::to_string(reg.GetValueNames().size()) +
                   ", newest " + reg.ReadString("6") + ", warning '" + TakeRegistryLoadWarning() + "'";
        },
        // The sanitizers make each of the million allocations many times dearer.
        ChildLimits{1ull << 30, ChildAddressLimitApplies() ? 10u : 60u});
    EXPECT_TRUE(r.exited) << "signal " << r.signal << ", " << r.cpuSeconds << " s";
    EXPECT_EQ(r.text, "loaded 280000 up to /d/280000.lmd, saved 6, newest /d/new.lmd, warning ''");
}

namespace {
namespace fs = std::filesystem;

// Everything below folder, one line per entry in name order: a link's target, a file's mode and
// bytes. Links are not followed.
std::string TreeOf(const fs::path& folder, const std::string& prefix = "") {
    std::vector<fs::path> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename());
    // directory_iterator gives entries in no fixed order, and two listings can be compared only
    // once they are sorted.
    std::sort(names.begin(), names.end());
    std::string tree;
    for (const fs::path& name : names) {
        const fs::path at = folder / name;
        // Looks at the link itself, so dangling and looping links are listed instead of raising an
        // error.
        const fs::file_status status = fs::symlink_status(at);
        tree += prefix + name.string();
        if (fs::is_symlink(status)) {
            tree += " -> " + fs::read_symlink(at).string() + "\n";
        } else if (fs::is_directory(status)) {
            tree += "/\n" + TreeOf(at, prefix + name.string() + "/");
        } else {
            std::ifstream in(at, std::ios::binary);
            // The mode is printed in decimal, so 0444 shows as 292. With the bytes after it, a
            // changed mode, a shortened file or a leftover temporary file all alter the listing.
            tree += " " + std::to_string(static_cast<unsigned>(status.permissions())) + " " +
                    std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) +
                    "\n";
        }
    }
    return tree;
}

// The settings file of a temporary configuration folder, as the program names it.
class SettingsFile : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { SetCurrentUserRegistry(std::make_shared<TRegistryStore>()); }
    // Must stay declared before root and path, whose initialisers use it. It is also destroyed
    // after them, removing the folder.
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const std::string path = (root / "Wendmoor" / "registry.json").string();
};

// An array rather than a pointer, so that sizeof gives the length of the text, including its
// closing zero.
const char kOldFile[] =
    R"({"format": "Wendmoor registry", "version": 1, "root": {"values": [], "keys": []}})";

// A store whose every write of its file fails.
class UnwritableStore : public TRegistryStore {
public:
    int writes = 0;

protected:
    void Persist() override {
        // Counts before throwing, so failed attempts are included.
        ++writes;
        throw EWriteError("Stream write error");
    }
};
} // namespace

TEST_F(SettingsFile, SaveThatCannotWriteTheFileReportsTheWritersMessageAndKeepsTheOldOne) {
    struct Case {
        const char* what;
        // Puts what stands at path when the program ends.
        std::function<void(const std::string& path)> arrange;
        std::string expected;
        rlim_t fileSizeLimit = 0; // none
    };
    const std::string cannotCreate = "Cannot create file " + path;
    const Case cases[] = {
        {"a dangling link", [](const std::string& p) { fs::create_symlink("moved-away.json", p); },
         cannotCreate},
        {"a loop of links",
         [](const std::string& p) {
             // The two links point at each other. Their targets are relative and resolve from the
             // folder that holds them.
             fs::create_symlink("loop.json", p);
             fs::create_symlink("registry.json", fs::path(p).parent_path() / "loop.json");
         },
         cannotCreate},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, cannotCreate},
        {"a read-only file",
         [](const std::string& p) {
             std::ofstream(p, std::ios::binary) << kOldFile;
             // Renaming a new file over this one would ignore its mode, since that depends on the
             // folder's permissions. The save is expected to respect the mode and refuse.
             fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         cannotCreate},
        {"a file where its folder should be",
         [](const std::string& p) {
             // remove deletes a folder only when it is empty, which holds here because the loop
             // has just created it.
             fs::remove(fs::path(p).parent_path());
             std::ofstream(fs::path(p).parent_path()) << "not a folder";
         },
         cannotCreate},
        {"a write cut short by the file-size limit",
         [](const std::string& p) { std::ofstream(p, std::ios::binary) << kOldFile; }, "Stream write error",
         sizeof kOldFile + 16},
    };
    for (const Case& c : cases) {
        fs::remove_all(root / "Wendmoor");
        ASSERT_TRUE(fs::create_directory(root / "Wendmoor"));
        // The store is opened and the options loaded before arrange runs, so the obstacle meets
        // the save and not the load.
        auto store = TRegistryStore::OpenFile(path);
        SetCurrentUserRegistry(store);
        TTranchelOptions options(1024, 768);
        options.Indent = 9;
        c.arrange(path);
        const std::string before = TreeOf(root);
        bool complete = true;
        {
            // The limit lasts for this one save and is lifted before the listing and the second
            // save. It leaves 16 bytes beyond the old file, too few for the full settings, so the
            // write starts and then breaks off.
            std::optional<FileSizeLimit> limit;
            if (c.fileSizeLimit) limit.emplace(c.fileSizeLimit);
            complete = options.SaveToRegistry();
        }
        EXPECT_FALSE(complete) << c.what;
        EXPECT_EQ(options.SaveError(), c.expected) << c.what;
        EXPECT_EQ(TreeOf(root), before) << c.what;

        // Once the way is clear the next save writes the file and reports nothing.
        fs::remove_all(root / "Wendmoor");
        // The whole folder was removed, so this save also has to create it again.
        EXPECT_TRUE(options.SaveToRegistry()) << c.what;
        EXPECT_EQ(options.SaveError(), "") << c.what;
        TRegistry reg(TRegistryStore::OpenFile(path));
        ASSERT_TRUE(reg.OpenKeyReadOnly(kKey)) << c.what;
        EXPECT_EQ(reg.ReadInteger("Indent"), 9) << c.what;
        SetCurrentUserRegistry(std::make_shared<TRegistryStore>()); // the destructor writes elsewhere
    }
}

TEST_F(SettingsFile, SaveOnAFullDiskReportsTheWriteErrorAndKeepsTheOldFile) {
    const fs::path disk = root / "disk";
    ASSERT_TRUE(fs::create_directory(disk));
    // Mounting needs privileges that many test environments lack, hence a skip and not a failure.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    // Unmounts on every way out, including a failed ASSERT. Declared before the options, it is
    // destroyed after them, so their last save still meets the full disk, and the mount is gone
    // before the fixture deletes the folder.
    struct Unmount {
        const fs::path& at;
        ~Unmount() { EXPECT_EQ(::umount2(at.c_str(), MNT_DETACH), 0) << std::strerror(errno); }
    } unmount{disk};
    ASSERT_TRUE(fs::create_directory(disk / "Wendmoor"));
    const std::string settings = (disk / "Wendmoor" / "registry.json").string();
    std::ofstream(settings, std::ios::binary) << kOldFile;
    SetCurrentUserRegistry(TRegistryStore::OpenFile(settings));
    TTranchelOptions options(1024, 768);
    // The rest of the disk taken.
    const int filler = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(filler, 0);
    const std::vector<char> block(4096, 'x');
    // Continues after a short write, so the last partial block is used up too, and ends only when
    // nothing more can be written.
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);

    const std::string before = TreeOf(disk / "Wendmoor");
    EXPECT_FALSE(options.SaveToRegistry());
    EXPECT_EQ(options.SaveError(), "Stream write error");
    EXPECT_EQ(TreeOf(disk / "Wendmoor"), before);
}

TEST_F(SettingsFile, ShutDownReturnsTheWritersMessageAfterOneWrite) {
    auto store = std::make_shared<UnwritableStore>();
    SetCurrentUserRegistry(store);
    CreateTranchelOptions();
    TranchelOptions->Indent = 9;
    EXPECT_EQ(FreeTranchelOptions(), "Stream write error");
    EXPECT_EQ(TranchelOptions, nullptr);
    // One write also shows that loading does not touch the file and that a save writes it once,
    // not once per value.
    EXPECT_EQ(store->writes, 1); // the destructor does not write again
    // With no options left to free there is nothing to save and no message.
    EXPECT_EQ(FreeTranchelOptions(), "");

    SetCurrentUserRegistry(TRegistryStore::OpenFile(path));
    CreateTranchelOptions();
    TranchelOptions->Indent = 9;
    EXPECT_EQ(FreeTranchelOptions(), "");
    TRegistry reg(TRegistryStore::OpenFile(path));
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reg.ReadInteger("Indent"), 9);
}
