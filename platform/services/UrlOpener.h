#pragma once
// Opens an address with the desktop's default handler (the browser for a page). Never a shell command.
#include <QUrl>
#include <string>

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool Open(const QUrl& url) = 0;
};

UrlOpener& Urls();
// nullptr restores the desktop opener. The fake is not owned.
void InstallUrlOpener(UrlOpener* fake);

// A local file by path (QUrl::fromLocalFile, so no character of the path is read as URL syntax).
bool OpenLocalFile(const std::string& path);
// A web or mail address as written ("http://...", "mailto:...").
bool OpenAddress(const std::string& address);
