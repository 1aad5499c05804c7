/*
 * Shows Qt's open and save dialogs for a request and writes the user's choice back into it. Both
 * kinds turn the program's filter string into Qt entries, preselect the requested entry and file
 * name, run the dialog modally and, once it is accepted, look the chosen entry up in the same list
 * to get its index. When the user cancels, the request and the result stay as they were. Names and
 * filters cross between std::string and QString in the local 8-bit encoding.
 */
#include "platform/ui/FileDialogs.h"

#include "platform/base/Seam.h"
#include "platform/ui/Application.h"

#include <QFileDialog>

namespace {

// Keeps empty parts, so that positions stay meaningful: "A||B" gives "A", "" and "B", and an empty
// string gives one empty part.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

void Prepare(QFileDialog& dlg, const TFileDialogRequest& request, QStringList& filters) {
    filters = ToQtFilters(request.Filter);
    if (!filters.isEmpty()) {
        // Each entry's own text already names its patterns: show it without the added copy.
        dlg.setOption(QFileDialog::HideNameFilterDetails);
        dlg.setNameFilters(filters);
        // FilterIndex counts from 1, the list from 0. An index outside the list, such as 0,
        // selects nothing here and leaves the dialog's own initial entry.
        int i = request.FilterIndex - 1;
        if (i >= 0 && i < filters.size()) dlg.selectNameFilter(filters[i]);
    }
    if (!request.FileName.empty()) dlg.selectFile(QString::fromLocal8Bit(request.FileName));
}

void Chosen(QFileDialog& dlg, TFileDialogRequest& request, const QStringList& filters) {
    int i = ChosenFilter(filters, dlg.selectedNameFilter());
    // Without a match FilterIndex keeps the value the caller passed; a request with no filter ends
    // up here too.
    if (i >= 0) request.FilterIndex = i + 1;
}

class QtFileDialogs : public FileDialogService {
public:
    bool OpenFiles(TFileDialogRequest& request, std::vector<std::string>& files) override {
        QFileDialog dlg(DialogParent());
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFiles);
        QStringList filters;
        Prepare(dlg, request, filters);
        if (dlg.exec() != QDialog::Accepted) return false;
        Chosen(dlg, request, filters);
        files.clear();
        for (const QString& f : dlg.selectedFiles())
            files.push_back(f.toLocal8Bit().toStdString());
        request.FileName = files.empty() ? std::string() : files.front();
        return !files.empty();
    }

    bool SaveFile(TFileDialogRequest& request, std::string& file) override {
        QFileDialog dlg(DialogParent());
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        if (!request.DefaultExt.empty()) dlg.setDefaultSuffix(QString::fromLocal8Bit(request.DefaultExt));
        QStringList filters;
        Prepare(dlg, request, filters);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
        Chosen(dlg, request, filters);
        file = dlg.selectedFiles().front().toLocal8Bit().toStdString();
        request.FileName = file;
        return true;
    }
};

} // namespace

FileDialogService& FileDialogs() {
    static QtFileDialogs qt;
    return CurrentService<FileDialogService>(qt);
}

void InstallFileDialogs(FileDialogService* fake) {
    InstalledService<FileDialogService>() = fake;
}

int ChosenFilter(const QStringList& filters, const QString& chosen) {
    for (int i = 0; i < int(filters.size()); ++i) {
        const QString& f = filters[i];
        // Cutting at the last " (" removes just the patterns ToQtFilters added: "Bitmaps (*.bmp)
        // (*.bmp)" becomes "Bitmaps (*.bmp)". Of several matches the first wins.
        if (f == chosen || f.left(f.lastIndexOf(" (")) == chosen) return i;
    }
    return -1;
}

QStringList ToQtFilters(const std::string& filter) {
    QStringList out;
    if (filter.empty()) return out;
    std::vector<std::string> parts = Split(filter, '|');
    // Parts are read in pairs: "Images|*.bmp;*.png|All" splits into three, which gives "Images
    // (*.bmp *.png)" and, as the last description has no partner, "All (*)".
    for (size_t i = 0; i < parts.size(); i += 2) {
        QString text = QString::fromLocal8Bit(parts[i]);
        QStringList patterns;
        if (i + 1 < parts.size())
            for (const std::string& p : Split(parts[i + 1], ';'))
                if (!p.empty()) patterns << QString::fromLocal8Bit(p);
        if (patterns.isEmpty()) patterns << "*";
        // QFileDialog takes the patterns from the last parentheses of an entry.
        out << text + " (" + patterns.join(' ') + ")";
    }
    return out;
}
