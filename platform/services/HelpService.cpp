/*
 * Passes help calls to the installed service or, while there is none, to a static NoHelp with
 * empty overrides, so callers need no check.
 */
#include "platform/services/HelpService.h"
#include "platform/base/Seam.h"

namespace {

class NoHelp : public HelpService {
public:
    void Contents() override {}
    void KeywordSearch(const std::string&) override {}
    void HelpOnHelp() override {}
    void Context(int) override {}
};

} // namespace

HelpService& Help() {
    static NoHelp none;
    return CurrentService<HelpService>(none);
}

void InstallHelpService(HelpService* service) {
    InstalledService<HelpService>() = service;
}
