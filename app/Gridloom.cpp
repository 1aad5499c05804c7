// Program entry: the application object, the picture formats, the settings, the frame and its loop.
#include "app/HelpPages.h"
#include "app/PictureDialog.h"
#include "app/main.h"
#include "core/OptionsStartup.h"
#include "gif/GIFImage.h"
#include "gif/GIFRenderService.h"
#include "platform/formats/Metafile.h"
#include "platform/io/SafeFile.h"
#include "platform/services/HelpService.h"
#include "platform/ui/Application.h"
#include "platform/ui/FileDialogs.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    DeferTerminationWhileNaming();
    QApplication app(argc, argv);
    RegisterGIFFormat();
    RegisterMetafileFormats();
    // Run-length GIF compression, then the settings read from the registry.
    CreateTranchelOptions();

    SetUpApplication("Wendmoor's Gridloom", "Gridloom", "gridloom");
    THelpPages help("Gridloom.hlp");
    InstallHelpService(&help);
    TPreviewFileDialogs dialogs(FileDialogs());
    InstallFileDialogs(&dialogs);

    int result = 0;
    {
        auto frame = std::make_unique<TMainForm>();
        SetMainWindow(frame.get());
        QApplication::setWindowIcon(frame->windowIcon());
        QStringList files = QApplication::arguments();
        files.removeFirst();
        frame->SetStartFiles(files);
        frame->show();
        result = QApplication::exec();
        // Animated pictures stop drawing before their windows go.
        EndGIFThreads();
        // The frame stores its state and goes with its document windows.
        frame.reset();
        EndGIFThreads();
    }
    // The GIF codec's threads end before the application object goes.
    EndGIFThreads();
    SetMainWindow(nullptr);
    InstallFileDialogs(nullptr);
    InstallHelpService(nullptr);
    // Last, after every window is gone: the settings are written, and a failed write is told.
    EndTranchelOptions();
    return result;
}
