#pragma once
// The help service of the program: the help file name stands for our folder of HTML pages, opened in
// the browser through the URL opener.
#include "platform/services/HelpService.h"

#include <string>

class THelpPages : public HelpService {
public:
    // helpFile is the help file's name ("Gridloom.hlp"); folder the pages' folder ("" to look for it:
    // "help" beside the program or in a folder above it).
    explicit THelpPages(std::string helpFile, std::string folder = {});

    void Contents() override;
    void KeywordSearch(const std::string& keyword) override;
    void HelpOnHelp() override;
    void Context(int context) override;

    // The folder found, or "" when there is none.
    const std::string& Folder() const { return folder_; }

private:
    // Opens a page of the folder; a missing folder or page is a failure with a clear message.
    void Open(const std::string& page, const std::string& fragment = {});

    std::string helpFile_;
    std::string folder_;
};

// Looks for "help/index.html" beside the program and up to four folders above it.
std::string FindHelpFolder();
