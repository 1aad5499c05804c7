/*
 * Sends failure messages to the installed reporter or to a default one whose output goes through
 * MessageBoxes(), so a fake installed there receives it too.
 */
#include "platform/ui/ErrorReporter.h"

#include "platform/base/Seam.h"
#include "platform/ui/MessageBox.h"

namespace {

class BoxReporter : public ErrorReporter {
public:
    void Report(const std::string& message) override { ShowErrorMessage(message); }
};

} // namespace

ErrorReporter& Errors() {
    static BoxReporter box;
    return CurrentService<ErrorReporter>(box);
}

void InstallErrorReporter(ErrorReporter* reporter) {
    InstalledService<ErrorReporter>() = reporter;
}
