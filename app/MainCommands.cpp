// The frame's commands: File, Help and the eight grid commands.
#include "app/About.h"
#include "app/Client.h"
#include "app/FileNames.h"
#include "app/PictureDialog.h"
#include "app/Prefs.h"
#include "app/main.h"
#include "core/ImageSliceGrid.h"
#include "core/Options.h"
#include "platform/services/HelpService.h"
#include "platform/services/UrlOpener.h"
#include "platform/ui/BusyCursor.h"

#include <QMdiArea>

// The designed filter of the picture open dialog.
const char* const OpenPictureFilter =
    "All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.gif)|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.gif|"
    "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|"
    "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|GIF Image File (*.gif)|*.gif";

namespace {

// The dialogs give names in the local 8-bit encoding; OpenFiles takes QStrings and converts them
// back for the document window.
QStringList ToQStrings(const std::vector<std::string>& files) {
    QStringList list;
    for (const std::string& f : files)
        list << QString::fromLocal8Bit(f);
    return list;
}

} // namespace

void TMainForm::actFileNewExecute() {
    // The dialog settings are members and keep their values between calls, so each command sets
    // them all before it opens the dialog.
    OpenPictureDlg.Filter = OpenPictureFilter;
    OpenPictureDlg.FileName.clear();
    OpenPictureDlg.DefaultExt.clear();
    std::vector<std::string> files;
    // A cancelled dialog opens nothing. Whether a chosen file is read as a picture or a document
    // is decided by its extension in TfrmChild::LoadFile, not by the command used.
    if (FileDialogs().OpenFiles(OpenPictureDlg, files)) OpenFiles(ToQStrings(files));
}

void TMainForm::actFileOpenExecute() {
    OpenDlg.Filter = DocumentFilter;
    OpenDlg.FileName.clear();
    OpenDlg.DefaultExt.clear();
    std::vector<std::string> files;
    if (FileDialogs().OpenFiles(OpenDlg, files)) OpenFiles(ToQStrings(files));
}

void TMainForm::SaveChild(TfrmChild& child) {
    // The caption is the path the document was opened from or last saved to, so it serves as the
    // target. Only an untitled document needs the dialog.
    const std::string caption = child.Caption();
    if (caption != UntitledCaption) {
        TBusyCursor busy;
        child.SaveToFile(caption);
    } else {
        SaveChildAs(child);
    }
}

void TMainForm::SaveChildAs(TfrmChild& child) {
    SaveDlg.FileName.clear();
    SaveDlg.Filter = DocumentFilter;
    SaveDlg.DefaultExt = DocumentExtension;
    std::string file;
    // Cancelling returns without an exception. FormCloseQuery relies on this and looks at the
    // modified state afterwards to learn whether anything was saved.
    if (!FileDialogs().SaveFile(SaveDlg, file)) return;
    // Created after the dialog has closed, so that the busy cursor shows during the write and not
    // over the dialog.
    TBusyCursor busy;
    child.SaveToFile(file);
}

void TMainForm::actFileSaveExecute() {
    if (TfrmChild* child = ActiveChild()) SaveChild(*child);
}

void TMainForm::actFileSaveAsExecute() {
    if (TfrmChild* child = ActiveChild()) SaveChildAs(*child);
}

void TMainForm::actFileGenerateImagesExecute() {
    TfrmChild* child = ActiveChild();
    if (!child) return;
    SaveDlg.FileName.clear();
    SaveDlg.Filter = ImagePrefixFilter;
    // SaveDlg is shared with Save As, which sets the document extension as default; without this
    // it would carry over to the image prefix.
    SaveDlg.DefaultExt.clear();
    std::string path;
    if (!FileDialogs().SaveFile(SaveDlg, path)) return;
    TBusyCursor busy;
    // "/out/page.html" is split into "/out/" and "page". The page opened below is put together
    // again from these parts, so an extension typed by the user has no effect on it.
    const TImagePrefix target = SplitImagePrefix(path);
    child->GenerateImages(target.Folder, target.Prefix);
    if (TranchelOptions->GenHTML && TranchelOptions->ShowHTML) {
        std::string folder = target.Folder;
        if (!folder.empty() && folder.back() != '/') folder += '/';
        Urls().Open(QUrl::fromLocalFile(QString::fromLocal8Bit(folder + target.Prefix + ".html")));
    }
}

void TMainForm::actFilePrefsExecute() {
    if (!ShowPreferences(this)) return;
    TBusyCursor busy;
    mdiArea->setBackground(QBrush(ToQColor(TranchelOptions->MainColor)));
    mdiArea->viewport()->update();
    // Only windows already open have to be told: a new one reads BackColor in its constructor.
    for (TfrmChild* child : Children())
        child->MainGrid().SetColor(TranchelOptions->BackColor);
}

void TMainForm::actFileExitExecute() {
    // Goes through closeEvent, so unsaved documents are asked about and the frame may stay open.
    close();
}

void TMainForm::actHelpAboutExecute() {
    ShowAboutBox(this);
}

void TMainForm::mnuHelpContentsClick() {
    Help().Contents();
}

void TMainForm::mnuHelpSearchforHelpOnClick() {
    Help().KeywordSearch("");
}

void TMainForm::mnuHelpHowtoUseHelpClick() {
    Help().HelpOnHelp();
}

// This and the other grid commands act on the grid of the active tab, which may be a
// sub-document's, and do nothing without an active document.
void TMainForm::actGridSplitColumnExecute() {
    if (TImageSliceGrid* grid = ActiveGrid()) grid->SplitColumn();
}

void TMainForm::actGridSplitRowExecute() {
    if (TImageSliceGrid* grid = ActiveGrid()) grid->SplitRow();
}

void TMainForm::actGridRemoveColumnExecute() {
    if (TImageSliceGrid* grid = ActiveGrid()) grid->RemoveColumn();
}

void TMainForm::actGridRemoveRowExecute() {
    if (TImageSliceGrid* grid = ActiveGrid()) grid->RemoveRow();
}

void TMainForm::actGridCreateSubExecute() {
    if (TImageSliceGrid* grid = ActiveGrid()) grid->CreateSubDoc();
}

void TMainForm::actGridRemoveSubExecute() {
    if (TImageSliceGrid* grid = ActiveGrid()) grid->RemoveSubDoc();
}

void TMainForm::actGridEditDialogExecute() {
    if (TImageSliceGrid* grid = ActiveGrid()) grid->EditWithDialog();
}

void TMainForm::actGridEditCellExecute() {
    if (TImageSliceGrid* grid = ActiveGrid()) grid->EditCell();
}
