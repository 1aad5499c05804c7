// Program entry: the application object, the picture formats, the settings, the frame and its loop.
#include "app/HelpPages.h"
#include "app/PictureDialog.h"
#include "app/main.h"
#include "core/Options.h"
#include "gif/GIFImage.h"
#include "gif/GIFTypes.h"
#include "platform/Application.h"
#include "platform/FileDialogs.h"
#include "platform/HelpService.h"
#include "platform/Metafile.h"
#include "platform/Screen.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    RegisterGIFFormat();
    RegisterMetafileFormats();
    GIFDefaultCompression = cmRunLength;
    TranchelOptions = new TTranchelOptions(Screen().Width(), Screen().Height());

    const std::string title = "Wendmoor's Gridloom";
    SetApplicationTitle(title);
    QApplication::setApplicationDisplayName(QString::fromStdString(title));
    THelpPages help("Gridloom.hlp");
    InstallHelpService(&help);
    TPreviewFileDialogs dialogs(FileDialogs());
    InstallFileDialogs(&dialogs);

    int result = 0;
    {
        auto frame = std::make_unique<TMainForm>();
        SetMainWindow(frame.get());
        QStringList files = QApplication::arguments();
        files.removeFirst();
        frame->SetStartFiles(files);
        frame->show();
        result = QApplication::exec();
        // The frame stores its state and goes with its document windows.
        frame.reset();
    }
    SetMainWindow(nullptr);
    InstallFileDialogs(nullptr);
    InstallHelpService(nullptr);
    // Last: the settings are written.
    delete TranchelOptions;
    TranchelOptions = nullptr;
    return result;
}
