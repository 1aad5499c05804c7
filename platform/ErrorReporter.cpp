/*
 * Hands out the shared error reporter: the installed one, or a message box while none is set. The
 * installer keeps ownership, and null restores the box.
 */
#include "platform/ErrorReporter.h"

#include "platform/MessageBox.h"

namespace {

class BoxReporter : public ErrorReporter {
public:
    void Report(const std::string& message) override { ShowErrorMessage(message); }
};

ErrorReporter*& Installed() {
    static ErrorReporter* reporter = nullptr;
    return reporter;
}

} // namespace

ErrorReporter& Errors() {
    static BoxReporter box;
    return Installed() ? *Installed() : box;
}

void InstallErrorReporter(ErrorReporter* reporter) {
    Installed() = reporter;
}
