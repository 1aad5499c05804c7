#pragma once
// Start-up and shut-down of the settings, for main().
//
//     QApplication app(argc, argv);
//     TTranchelOptionsScope options; // after the application object: the frame size needs the screen
//     ... create the frame, run the loop, destroy every window ...
//     // leaving the scope writes the settings
#include "core/Options.h"

// Sets the GIF codec's default compression to run-length and creates TranchelOptions, which reads
// the current user's settings. The default frame size comes from Screen().
void CreateTranchelOptions();
// Writes the settings and frees TranchelOptions; call after every window is gone. Never throws.
void FreeTranchelOptions() noexcept;

class TTranchelOptionsScope {
public:
    TTranchelOptionsScope() { CreateTranchelOptions(); }
    ~TTranchelOptionsScope() { FreeTranchelOptions(); }
    TTranchelOptionsScope(const TTranchelOptionsScope&) = delete;
    TTranchelOptionsScope& operator=(const TTranchelOptionsScope&) = delete;
};
