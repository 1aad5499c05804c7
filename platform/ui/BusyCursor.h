#pragma once
// The hourglass for the lifetime of the guard; the default cursor after it, also after a failure.
#include "platform/ui/Screen.h"

class TBusyCursor {
public:
    TBusyCursor() { SetScreenCursor(TCursor::crHourGlass); }
    ~TBusyCursor() { SetScreenCursor(TCursor::crDefault); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Runs f under the hourglass.
template <class F> decltype(auto) WithBusyCursor(F&& f) {
    TBusyCursor busy;
    return f();
}
