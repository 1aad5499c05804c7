/*
 * Hands out the shared help service: the installed one, or a stand-by that ignores each request.
 * The installer keeps ownership; null restores the stand-by.
 */
#include "platform/HelpService.h"

namespace {

class NoHelp : public HelpService {
public:
    void Contents() override {}
    void KeywordSearch(const std::string&) override {}
    void HelpOnHelp() override {}
    void Context(int) override {}
};

HelpService*& Installed() {
    static HelpService* service = nullptr;
    return service;
}

} // namespace

HelpService& Help() {
    static NoHelp none;
    return Installed() ? *Installed() : none;
}

void InstallHelpService(HelpService* service) {
    Installed() = service;
}
