#pragma once
// Start-up and shut-down of the settings, for main().
//
//     QApplication app(argc, argv);
//     CreateTranchelOptions(); // after the application object: the frame size needs the screen
//     ... create the frame, run the loop, destroy every window ...
//     EndTranchelOptions();    // writes the settings, telling the user when the file cannot be written
#include "core/Options.h"

#include <string>

// Sets the GIF codec's default compression to run-length and creates TranchelOptions, which reads
// the current user's settings. The default frame size comes from Screen().
void CreateTranchelOptions();
// Writes the settings and frees TranchelOptions; call after every window is gone. Returns the file
// writer's message when the settings file could not be written, else "". Never throws.
std::string FreeTranchelOptions() noexcept;
// FreeTranchelOptions at the program's end: a settings file that could not be written is told in an
// error message box before it returns.
void EndTranchelOptions();

// Create and Free for the lifetime of the object; a failed write goes untold.
class TTranchelOptionsScope {
public:
    TTranchelOptionsScope() { CreateTranchelOptions(); }
    ~TTranchelOptionsScope() { FreeTranchelOptions(); }
    TTranchelOptionsScope(const TTranchelOptionsScope&) = delete;
    TTranchelOptionsScope& operator=(const TTranchelOptionsScope&) = delete;
};
