#pragma once
// Fakes for the seams the shell uses, and an environment that installs them all with a memory
// registry and fresh settings, so frame and document windows run offscreen without blocking.
#include "platform/services/HelpService.h"
#include "platform/services/UrlOpener.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"

#include <QTemporaryDir>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct FakeBoxes : MessageBoxService {
    struct Shown {
        std::string text;
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        TCursor cursor; // the screen cursor while the box was up
    };
    std::vector<Shown> shown;
    // Answers in order; mrNone answers as if the box was closed without a button.
    std::deque<TModalResult> answers;
    // Runs while a box is up (after it was recorded), before the answer is taken.
    std::function<void(const Shown&)> onShow;
    TModalResult Show(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    std::vector<std::string> Texts() const;
};

struct FakeDialogs : FileDialogService {
    struct Request {
        bool save;
        TFileDialogRequest request;
    };
    std::vector<Request> requests;
    // Each answer: the chosen files (empty for Cancel).
    std::deque<std::vector<std::string>> answers;
    bool OpenFiles(TFileDialogRequest& request, std::vector<std::string>& files) override;
    bool SaveFile(TFileDialogRequest& request, std::string& file) override;
};

struct FakeUrls : UrlOpener {
    std::vector<QUrl> opened;
    bool Open(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
};

struct FakeHelp : HelpService {
    std::vector<std::string> calls;
    void Contents() override { calls.push_back("contents"); }
    void KeywordSearch(const std::string& keyword) override { calls.push_back("search:" + keyword); }
    void HelpOnHelp() override { calls.push_back("helponhelp"); }
    void Context(int context) override { calls.push_back("context:" + std::to_string(context)); }
};

struct FakeScreen : ScreenService {
    int width = 1280;
    int height = 1024;
    int Width() override { return width; }
    int Height() override { return height; }
};

// Installs every fake, a memory registry and fresh settings (MaxDocs off unless asked); undoes it all.
class AppEnvironment {
public:
    AppEnvironment();
    ~AppEnvironment();
    AppEnvironment(const AppEnvironment&) = delete;
    AppEnvironment& operator=(const AppEnvironment&) = delete;

    FakeBoxes boxes;
    FakeDialogs dialogs;
    FakeUrls urls;
    FakeHelp help;
    FakeScreen screen;
    QTemporaryDir dir;

    // A path in the temporary folder.
    std::string Path(const std::string& name) const;
};

// Writes a w x h 24-bit BMP (Qt's writer) with a colour pattern; returns its path.
std::string WritePictureBmp(const std::string& path, int width, int height);
