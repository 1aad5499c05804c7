#pragma once
// The screen: its size, and the screen-wide cursor (the hourglass while a command runs).
#include "platform/base/Types.h"

class ScreenService {
public:
    virtual ~ScreenService() = default;
    virtual int Width() = 0;
    virtual int Height() = 0;
};

ScreenService& Screen();
// Not owned; nullptr restores the Qt screen (the primary screen; 1024 x 768 when there is none).
void InstallScreen(ScreenService* fake);

enum class TCursor { crDefault, crHourGlass };

// Screen-wide, like one setting (not a stack): crHourGlass shows the wait cursor in every window,
// crDefault removes it.
void SetScreenCursor(TCursor cursor);
TCursor ScreenCursor();
