#pragma once
// The program's help calls. The shell installs the implementation that shows its help pages; until
// then the calls do nothing.
#include <string>

class HelpService {
public:
    virtual ~HelpService() = default;
    virtual void Contents() = 0;
    // Keyword search, opening with keyword ("" for none).
    virtual void KeywordSearch(const std::string& keyword) = 0;
    virtual void HelpOnHelp() = 0;
    // A numbered help context.
    virtual void Context(int context) = 0;
};

HelpService& Help();
// Not owned; nullptr restores the default that does nothing.
void InstallHelpService(HelpService* service);
