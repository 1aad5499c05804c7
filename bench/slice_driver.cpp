// The program as a command: opens a picture or a document in a document window of a frame that is
// never shown, as File > Open does, and optionally cuts it evenly and runs Generate Images on it or
// saves it as a document. Settings live in memory only; the user's settings file is not touched.
//
//     slice_driver open FILE
//     slice_driver generate FILE [--grid CxR] --format bmp|jpeg|gif|none --out DIR
//                  [--prefix P] [--quality Q] [--html]
//     slice_driver save FILE --grid CxR --doc OUT.lmd
//
// "open" prints the picture's size; "generate" prints the seconds GenerateImages took. Without --grid
// a document keeps its own cut. The format "none" writes no image file (with --html, the page alone).
#include "app/Client.h"
#include "app/main.h"
#include "core/ImageSliceGrid.h"
#include "core/OptionsStartup.h"
#include "gif/GIFImage.h"
#include "gif/GIFRenderService.h"
#include "platform/base/Exceptions.h"
#include "platform/io/SafeFile.h"
#include "platform/registry/RegistryStore.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

struct Command {
    std::string verb;
    std::string file;
    std::map<std::string, std::string> options;
    bool html = false;
};

[[noreturn]] void Usage(const std::string& why) {
    std::fprintf(stderr,
                 "slice_driver: %s\n"
                 "usage: slice_driver open FILE\n"
                 "       slice_driver generate FILE [--grid CxR] --format bmp|jpeg|gif|none --out DIR"
                 " [--prefix P] [--quality Q] [--html]\n"
                 "       slice_driver save FILE --grid CxR --doc OUT.lmd\n",
                 why.c_str());
    std::exit(2);
}

Command ParseCommand(int argc, char** argv) {
    if (argc < 3) Usage("missing arguments");
    Command command{argv[1], argv[2], {}, false};
    if (command.verb != "open" && command.verb != "generate" && command.verb != "save")
        Usage("unknown command " + command.verb);
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--html") {
            command.html = true;
        } else if (arg.rfind("--", 0) == 0 && i + 1 < argc) {
            command.options[arg.substr(2)] = argv[++i];
        } else {
            Usage("unknown argument " + arg);
        }
    }
    return command;
}

std::string Required(const Command& command, const std::string& name) {
    const auto found = command.options.find(name);
    if (found == command.options.end()) Usage("--" + name + " is needed");
    return found->second;
}

std::string Optional(const Command& command, const std::string& name, const std::string& fallback) {
    const auto found = command.options.find(name);
    return found == command.options.end() ? fallback : found->second;
}

// "CxR": columns by rows.
void CutEvenly(TImageSliceGrid& grid, const std::string& size) {
    int cols = 0, rows = 0;
    if (std::sscanf(size.c_str(), "%dx%d", &cols, &rows) != 2 || cols < 1 || rows < 1)
        Usage("bad --grid " + size);
    grid.ArrangeCells(cols, rows, amEvenSpacing);
}

uint8_t SaveAsType(const std::string& format) {
    if (format == "bmp") return 0;
    if (format == "jpeg") return 1;
    if (format == "gif") return 2;
    if (format == "none") return 3; // a type that writes no file
    Usage("bad --format " + format);
}

double Generate(TfrmChild& child, const Command& command) {
    TTranchelOptions& options = *TranchelOptions;
    options.SaveAsType = SaveAsType(Required(command, "format"));
    options.JPGCompQty = std::atoi(Optional(command, "quality", "90").c_str());
    options.JPGUseProg = false;
    options.GIFTrans = false;
    options.GenHTML = command.html;
    options.FileSep = "_";
    options.FileNumType = 0;
    const auto start = std::chrono::steady_clock::now();
    child.GenerateImages(Required(command, "out"), Optional(command, "prefix", "P"));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Run(const Command& command) {
    TMainForm frame;
    TfrmChild& child = frame.CreateChild(command.file);
    TImageSliceGrid& grid = child.MainGrid();
    if (command.verb == "open") {
        std::printf("opened %dx%d\n", grid.Image->Width(), grid.Image->Height());
    } else if (command.verb == "generate") {
        if (command.options.count("grid")) CutEvenly(grid, command.options.at("grid"));
        std::printf("generate %.4f\n", Generate(child, command));
    } else {
        CutEvenly(grid, Required(command, "grid"));
        child.SaveToFile(Required(command, "doc"));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const Command command = ParseCommand(argc, argv);
    // As the program: a file-size limit fails a write, and a kill leaves no temporary name.
    IgnoreFileSizeSignal();
    DeferTerminationWhileNaming();
    QApplication app(argc, argv);
    RegisterGIFFormat();
    SetCurrentUserRegistry(std::make_shared<TRegistryStore>());
    CreateTranchelOptions();
    TranchelOptions->MaxDocs = false;
    int result = 1;
    try {
        result = Run(command);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "slice_driver: %s\n", e.what());
    }
    EndGIFThreads();
    if (const std::string error = FreeTranchelOptions(); !error.empty())
        std::fprintf(stderr, "slice_driver: %s\n", error.c_str());
    SetCurrentUserRegistry(nullptr);
    return result;
}
