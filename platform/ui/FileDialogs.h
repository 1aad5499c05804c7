#pragma once
// Open and save dialogs. Filters use the program's syntax "Description|patterns|Description|..."
// (patterns separated by ';', an empty pattern list allowed).
#include <QString>
#include <string>
#include <vector>

struct TFileDialogRequest {
    std::string Filter;
    // 1-based entry of Filter shown first; the dialog sets it to the entry the user chose.
    int FilterIndex = 1;
    std::string FileName;
    // Appended by the save dialog when the typed name has no extension ("" for none; without dot).
    std::string DefaultExt;
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // Several existing files; false when cancelled.
    virtual bool OpenFiles(TFileDialogRequest& request, std::vector<std::string>& files) = 0;
    // One file; asks before an existing file is overwritten; false when cancelled.
    virtual bool SaveFile(TFileDialogRequest& request, std::string& file) = 0;
};

FileDialogService& FileDialogs();
// nullptr restores the Qt dialogs. The fake is not owned.
void InstallFileDialogs(FileDialogService* fake);

// "Bitmaps (*.bmp)|*.bmp|Prefix|" -> "Bitmaps (*.bmp) (*.bmp);;Prefix (*)" as entries for QFileDialog.
QStringList ToQtFilters(const std::string& filter);
// Index in `filters` (from ToQtFilters) of the entry a dialog reports as chosen, shown with or without its
// pattern details; -1 when none.
int ChosenFilter(const QStringList& filters, const QString& chosen);
