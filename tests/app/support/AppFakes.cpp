/*
 * Scripted replies for the shell's message boxes and file dialogs: each call is recorded, then
 * answered from a queue the test fills, so nothing waits for a user. AppEnvironment installs these
 * fakes in the global service slots, and its destructor clears the slots again. They are installed
 * by plain pointer to its members, so code that uses the services must run within its lifetime.
 */
#include "app/support/AppFakes.h"

#include "core/OptionsStartup.h"
#include "platform/registry/RegistryStore.h"

#include <QImage>

TModalResult FakeBoxes::Show(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    shown.push_back({text, type, buttons, ScreenCursor()});
    if (onShow) onShow(shown.back());
    // With no answer queued, a box with only OK returns mrOk; one with a choice counts as closed
    // without a button.
    if (answers.empty()) return buttons == TMsgDlgButtons::mbOK ? mrOk : mrNone;
    const TModalResult answer = answers.front();
    answers.pop_front();
    return answer;
}

std::vector<std::string> FakeBoxes::Texts() const {
    std::vector<std::string> texts;
    for (const Shown& s : shown)
        texts.push_back(s.text);
    return texts;
}

bool FakeDialogs::OpenFiles(TFileDialogRequest& request, std::vector<std::string>& files) {
    requests.push_back({false, request});
    files.clear();
    if (!answers.empty()) {
        files = answers.front();
        answers.pop_front();
    }
    return !files.empty();
}

bool FakeDialogs::SaveFile(TFileDialogRequest& request, std::string& file) {
    requests.push_back({true, request});
    // An empty queue and a queued empty answer both cancel and leave file untouched; only the
    // latter is used up.
    if (answers.empty() || answers.front().empty()) {
        if (!answers.empty()) answers.pop_front();
        return false;
    }
    file = answers.front().front();
    answers.pop_front();
    return true;
}

AppEnvironment::AppEnvironment() {
    SetCurrentUserRegistry(std::make_shared<TRegistryStore>());
    InstallMessageBoxes(&boxes);
    InstallFileDialogs(&dialogs);
    InstallUrlOpener(&urls);
    InstallHelpService(&help);
    InstallScreen(&screen);
    CreateTranchelOptions();
    TranchelOptions->MaxDocs = false;
}

// Options go first, as they were created after the registry and the screen, so both outlive them.
AppEnvironment::~AppEnvironment() {
    FreeTranchelOptions();
    InstallScreen(nullptr);
    InstallHelpService(nullptr);
    InstallUrlOpener(nullptr);
    InstallFileDialogs(nullptr);
    InstallMessageBoxes(nullptr);
    SetCurrentUserRegistry(nullptr);
    SetScreenCursor(TCursor::crDefault);
}

std::string AppEnvironment::Path(const std::string& name) const {
    return dir.filePath(QString::fromStdString(name)).toLocal8Bit().toStdString();
}

std::string WritePictureBmp(const std::string& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    // The masks wrap each channel into 0..255: at x = 37 red is 259 & 255 = 3.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, (x + y) & 255));
    image.save(QString::fromLocal8Bit(path), "BMP");
    return path;
}
