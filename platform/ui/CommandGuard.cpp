/*
 * Turns a command's exceptions into a false result, with handlers ordered from specific to
 * general.
 */
#include "platform/ui/CommandGuard.h"

#include "platform/base/Exceptions.h"
#include "platform/ui/ErrorReporter.h"
#include "platform/ui/Screen.h"

#include <new>
#include <string>

namespace {

void Report(const std::string& message) noexcept {
    try {
        SetScreenCursor(TCursor::crDefault);
        Errors().Report(message);
    } catch (...) {
        // Nothing more can be done about a failing report.
    }
}

} // namespace

bool RunGuarded(const std::function<void()>& command) noexcept {
    try {
        command();
        return true;
    } catch (const EAbort&) {
        // The handlers below do not catch what this one throws, and an exception leaving a
        // noexcept function ends the program.
        try {
            SetScreenCursor(TCursor::crDefault);
        } catch (...) {
        }
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler must come first.
        Report("Out of memory");
    } catch (const std::exception& e) {
        Report(e.what());
    } catch (...) {
        Report("Unknown error");
    }
    return false;
}
