#pragma once
// The frame window: menus, tool bars, actions, the Reopen menu, the Window menu and the rule that
// enables the commands whenever the active document window changes. Handlers are in MainCommands.cpp
// (file, help and grid commands), MainState.cpp (start, end, enabling, Reopen), MainWindows.cpp
// (Window menu and tiling).
#include "core/GridHost.h"
#include "platform/ui/FileDialogs.h"

#include <QMainWindow>
#include <QSize>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMdiArea;
class QMenu;
class QToolBar;
class TfrmChild;
class TGridPopupMenu;
class TImageSliceGrid;

class TMainForm : public QMainWindow, public IGridCommands {
    Q_OBJECT
public:
    // FormCreate: state, size and colour from the settings, Reopen menu, enabling handler.
    explicit TMainForm(QWidget* parent = nullptr);
    // FormDestroy: stores state and bounds; the document windows die with the frame.
    ~TMainForm() override;

    // Files opened when the frame is first shown (the command line).
    void SetStartFiles(const QStringList& files) { startFiles_ = files; }

    // ---- Components
    QMdiArea* mdiArea = nullptr;
    QToolBar* tbarFile = nullptr;
    QToolBar* tbarGrid = nullptr;
    QMenu* mnuFile = nullptr;
    QMenu* mnuFileReopen = nullptr;
    QAction* mnuFileReopenEmpty = nullptr;
    QMenu* mnuEdit = nullptr;
    QMenu* mnuWindow = nullptr;
    QMenu* mnuHelp = nullptr;
    QMenu* mnuGridPopup = nullptr;
    QAction* mnuHelpContents = nullptr;
    QAction* mnuHelpSearchforHelpOn = nullptr;
    QAction* mnuHelpHowtoUseHelp = nullptr;

    // alMain
    QAction* actFileNew = nullptr;
    QAction* actFileOpen = nullptr;
    QAction* actFileSave = nullptr;
    QAction* actFileSaveAs = nullptr;
    QAction* actFileGenerateImages = nullptr;
    QAction* actFilePrefs = nullptr;
    QAction* actFileExit = nullptr;
    QAction* actArrange = nullptr;
    QAction* actCascade = nullptr;
    QAction* actMinimizeAll = nullptr;
    QAction* actTileHorizontally = nullptr;
    QAction* actTileVertically = nullptr;
    QAction* actHelpAbout = nullptr;
    // alGrid
    QAction* actGridSplitColumn = nullptr;
    QAction* actGridSplitRow = nullptr;
    QAction* actGridRemoveColumn = nullptr;
    QAction* actGridRemoveRow = nullptr;
    QAction* actGridCreateSub = nullptr;
    QAction* actGridRemoveSub = nullptr;
    QAction* actGridEditDialog = nullptr;
    QAction* actGridEditCell = nullptr;

    // ---- Document windows
    // The current sub-window when it is a document window (also while the frame is not active).
    TfrmChild* ActiveChild() const;
    // Every document window, oldest first.
    std::vector<TfrmChild*> Children() const;
    // A new document window on the file (TfrmChild.Create); the failure propagates.
    TfrmChild& CreateChild(const std::string& fileName);
    // Opens the files in order under the busy cursor; the first failure ends the loop and propagates.
    void OpenFiles(const QStringList& files);

    // Save and Save As for a given window (the close question uses them).
    void SaveChild(TfrmChild& child);
    void SaveChildAs(TfrmChild& child);

    // ---- Enabling and the Reopen menu
    void ScreenActiveFormChange();
    // Lists the reopen list newest first, at most ReopenMenuEntries of it.
    void UpdateReopenMenu();
    void ReopenItemClick(QAction* item);
    static constexpr size_t ReopenMenuEntries = 1000;

    // ---- IGridCommands
    void SetGridCommandEnabled(TGridCommand command, bool enabled) override;
    IPopupMenu* GridPopupMenu() override;
    QAction* GridAction(TGridCommand command) const;

    // ---- Handlers
    void actFileNewExecute();
    void actFileOpenExecute();
    void actFileSaveExecute();
    void actFileSaveAsExecute();
    void actFileGenerateImagesExecute();
    void actFilePrefsExecute();
    void actFileExitExecute();
    void actHelpAboutExecute();
    void mnuHelpContentsClick();
    void mnuHelpSearchforHelpOnClick();
    void mnuHelpHowtoUseHelpClick();
    void actGridSplitColumnExecute();
    void actGridSplitRowExecute();
    void actGridRemoveColumnExecute();
    void actGridRemoveRowExecute();
    void actGridCreateSubExecute();
    void actGridRemoveSubExecute();
    void actGridEditDialogExecute();
    void actGridEditCellExecute();

    // ---- Window commands
    void TileHorizontally();
    void TileVertically();
    void Cascade();
    void ArrangeAll();
    void MinimizeAll();

    // Document windows report their birth and death here.
    void ChildCreated(TfrmChild* child);
    void ChildDestroyed(TfrmChild* child);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBars();
    void RestoreState();
    void StoreState();
    void UpdateWindowMenu();
    // Gives the client area the stored outer size less the borders, once their size is known.
    void FitOuterSize();
    // The grid on the active tab of the active document window, or null.
    TImageSliceGrid* ActiveGrid() const;
    // Runs a handler inside the command guard.
    void RunCommand(void (TMainForm::*handler)());

    // The frame's file dialogs: each keeps the filter entry last chosen.
    TFileDialogRequest OpenPictureDlg;
    TFileDialogRequest OpenDlg;
    TFileDialogRequest SaveDlg;

    std::unique_ptr<TGridPopupMenu> gridPopup_;
    std::vector<TfrmChild*> children_;
    std::vector<QAction*> windowListItems_;
    QStringList startFiles_;
    bool shown_ = false;
    // The stored outer size still to be applied; invalid once applied.
    QSize outerSize_;
    bool destroying_ = false;
};

extern TMainForm* MainForm;
