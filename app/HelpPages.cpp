/*
 * Turns help requests into pages of one folder, which is settled at construction, and opens them
 * through the URL opener. Requests end in Open, which throws when the folder or page is missing or
 * the opener reports failure, so callers must be ready for an exception.
 */
#include "app/HelpPages.h"

#include "platform/base/Exceptions.h"
#include "platform/services/UrlOpener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

std::string FindHelpFolder() {
    QDir dir(QCoreApplication::applicationDirPath());
    // Tries at most five folders: from /a/b/c/d/e the last one is /a. cdUp fails at the root and
    // ends the search sooner.
    for (int up = 0; up <= 4; ++up) {
        if (QFileInfo::exists(dir.filePath("help/index.html")))
            return QDir::cleanPath(dir.filePath("help")).toLocal8Bit().toStdString();
        if (!dir.cdUp()) break;
    }
    return {};
}

THelpPages::THelpPages(std::string helpFile, std::string folder)
    : helpFile_(std::move(helpFile)), folder_(folder.empty() ? FindHelpFolder() : std::move(folder)) {}

void THelpPages::Open(const std::string& page, const std::string& fragment) {
    const QString folder = QString::fromLocal8Bit(folder_);
    if (folder_.empty() || !QFileInfo(folder).isDir())
        throw Exception("Cannot find the help pages of " + helpFile_ +
                        ": the folder \"help\" is missing beside the program.");
    const QString path = QDir(folder).filePath(QString::fromLocal8Bit(page));
    if (!QFileInfo::exists(path))
        throw Exception("Cannot find the help page " + path.toLocal8Bit().toStdString() + ".");
    // The fragment is set on the URL, because a "#" joined to the path would count as part of the
    // file name.
    QUrl url = QUrl::fromLocalFile(path);
    if (!fragment.empty()) url.setFragment(QString::fromLocal8Bit(fragment));
    if (!Urls().Open(url))
        throw Exception("Cannot open the help page " + path.toLocal8Bit().toStdString() + ".");
}

void THelpPages::Contents() {
    Open("index.html");
}

// The keyword is ignored; every search opens the same page.
void THelpPages::KeywordSearch(const std::string&) {
    Open("keywords.html");
}

void THelpPages::HelpOnHelp() {
    Open("usinghelp.html");
}

void THelpPages::Context(int context) {
    const std::string page = "context-" + std::to_string(context) + ".html";
    // Context(12) looks for "context-12.html" and falls back to the index page. A missing folder
    // is still reported, by Open.
    if (QFileInfo::exists(QDir(QString::fromLocal8Bit(folder_)).filePath(QString::fromStdString(page))))
        Open(page);
    else
        Open("index.html");
}
