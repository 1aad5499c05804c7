/*
 * Checks the user interface helpers without showing a window or opening a browser, by putting
 * recording fakes in place of the message box and URL services. A test installs its fake for its
 * own scope, runs a command or opens a file, and then reads what the fake recorded. The guard
 * tests also follow the screen cursor, which has to be back to the default by the time an error
 * box appears. The filter and title tests need no fake.
 */
#include "platform/base/Exceptions.h"
#include "platform/base/Seam.h"
#include "platform/services/UrlOpener.h"
#include "platform/ui/Application.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Records each box with the cursor that was showing when it appeared.
struct FakeBoxes : MessageBoxService {
    struct Shown {
        std::string text;
        TMsgDlgType type;
        TCursor cursor;
        bool overrideCursor;
    };
    std::vector<Shown> shown;
    TModalResult Show(const std::string& text, TMsgDlgType type, TMsgDlgButtons) override {
        // The cursors are read here, during the call, because a look after RunGuarded returns
        // could not tell whether they were restored before the box or after it.
        shown.push_back({text, type, ScreenCursor(), QApplication::overrideCursor() != nullptr});
        return mrOk;
    }
};

struct FakeUrls : UrlOpener {
    std::vector<QUrl> opened;
    bool Open(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
};

} // namespace

TEST(CommandGuard, RestoresCursorBeforeTheErrorBox) {
    FakeBoxes boxes;
    // boxes is declared before install, so it is destroyed after it and outlives the installation.
    ScopedInstall<MessageBoxService> install(InstallMessageBoxes, boxes);
    // A command that left the hourglass on when it failed.
    bool ok = RunGuarded([] {
        SetScreenCursor(TCursor::crHourGlass);
        throw EInvalidGraphic("Bitmap image is not valid");
    });
    EXPECT_FALSE(ok);
    // An ASSERT, since the lines below index shown[0] and must not run on an empty vector.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Bitmap image is not valid");
    EXPECT_EQ(boxes.shown[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(boxes.shown[0].cursor, TCursor::crDefault);
    EXPECT_FALSE(boxes.shown[0].overrideCursor);
    EXPECT_EQ(ScreenCursor(), TCursor::crDefault);
}

TEST(CommandGuard, AbortIsSilentAndNothingEscapes) {
    FakeBoxes boxes;
    ScopedInstall<MessageBoxService> install(InstallMessageBoxes, boxes);
    EXPECT_FALSE(RunGuarded([] { throw EAbort(); }));
    EXPECT_TRUE(boxes.shown.empty());
    // An int is no std::exception, so this needs a catch for everything. It accounts for the first
    // of the two boxes counted below; its text is left unchecked.
    EXPECT_FALSE(RunGuarded([] { throw 42; }));
    EXPECT_FALSE(RunGuarded([] { throw std::runtime_error("plain"); }));
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, "plain");
    EXPECT_TRUE(RunGuarded([] {}));
    EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST(CommandGuard, GuardedWrapsSignalHandlers) {
    FakeBoxes boxes;
    ScopedInstall<MessageBoxService> install(InstallMessageBoxes, boxes);
    int calls = 0;
    // The lambda takes no argument while the slot is called with a bool, so the wrapper has to
    // accept and drop it.
    auto slot = Guarded([&calls] {
        ++calls;
        throw Exception("Invalid File Format");
    });
    slot(true); // the argument of QAction::triggered is ignored
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Invalid File Format");
}

TEST(BusyCursor, DefaultAfterFailure) {
    try {
        WithBusyCursor([] {
            EXPECT_EQ(ScreenCursor(), TCursor::crHourGlass);
            throw Exception("x");
        });
    } catch (const Exception&) {
    }
    EXPECT_EQ(ScreenCursor(), TCursor::crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(FileDialogs, FiltersInQtSyntax) {
    // Labels and patterns alternate between the bars. The first pair's semicolons become spaces;
    // the second pair ends in an empty pattern, which turns into (*).
    QStringList f = ToQtFilters("All (*.jpg;*.bmp)|*.jpg;*.bmp|Prefix For Image Files|");
    ASSERT_EQ(f.size(), 2);
    EXPECT_EQ(f[0], "All (*.jpg;*.bmp) (*.jpg *.bmp)");
    EXPECT_EQ(f[1], "Prefix For Image Files (*)");
    EXPECT_TRUE(ToQtFilters("").isEmpty());
}

TEST(UrlOpener, LocalFilesAreNotParsedAsUrls) {
    FakeUrls urls;
    ScopedInstall<UrlOpener> install(InstallUrlOpener, urls);
    // Parsed as a URL, this path would stop at the # and the rest would become the fragment,
    // leaving only "/tmp/a " as the file.
    EXPECT_TRUE(OpenLocalFile("/tmp/a #b?c.html"));
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0].scheme(), "file");
    EXPECT_EQ(urls.opened[0].toLocalFile(), "/tmp/a #b?c.html");
}

TEST(Application, TitleIsUsedOnceSet) {
    SetApplicationTitle("Wendmoor's Gridloom");
    EXPECT_EQ(ApplicationTitle(), "Wendmoor's Gridloom");
}
