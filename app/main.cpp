/*
 * Builds the frame window and serves the grids' requests to enable commands or fetch their popup
 * menu. The constructor makes the actions first, then the menus and tool bars that show them, and
 * only then restores the saved state and runs the first enabling pass. A command is one QAction
 * shared by its menu entries and tool button, so enabling it once changes it wherever it appears.
 * Triggering an action passes the matching member function to RunCommand. Grid commands start
 * disabled and are switched through SetGridCommandEnabled, which finds the action with GridAction.
 */
#include "app/main.h"

#include "app/Client.h"
#include "app/GridPopupMenu.h"

#include <QAction>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

// Null until the constructor has built the actions, menus and tool bars. It does not own the
// window.
TMainForm* MainForm = nullptr;

namespace {

// Pads the index to two digits: 4 gives ":/gridloom/icons/04.png" and 12 gives
// ":/gridloom/icons/12.png".
QIcon Image(int index) {
    return QIcon(QString(":/gridloom/icons/%1.png").arg(index, 2, 10, QChar('0')));
}

// The owner becomes the action's Qt parent and deletes it. An empty hint leaves the tool tip that
// Qt derives from the caption. A negative image means no icon; 0 is a real index, used by Open.
QAction* NewAction(QObject* owner, const char* name, const QString& caption, const QString& hint, int image,
                   const QKeySequence& shortcut = {}) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(name);
    if (!hint.isEmpty()) action->setToolTip(hint);
    if (image >= 0) action->setIcon(Image(image));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    return action;
}

// A separator is an action of its own, made and owned by the menu, so it cannot be shared between
// menus as the commands are.
QAction* Separator(QMenu* menu, const char* name) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(name);
    return separator;
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    // Registers the compiled-in icons, so it must come before the first call of Image.
    Q_INIT_RESOURCE(icons);
    setObjectName("MainForm");
    setWindowTitle("Wendmoor's Gridloom");
    setWindowIcon(Image(4));
    setGeometry(348, 160, 783, 540);
    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName("mdiArea");
    setCentralWidget(mdiArea);
    statusBar()->setObjectName("sbMain");
    statusBar()->setSizeGripEnabled(true);

    CreateActions();
    CreateMenus();
    CreateToolBars();
    // Wraps the menu made in CreateMenus, so it cannot move above that call. The QMenu itself
    // stays a child of the frame.
    gridPopup_ = std::make_unique<TGridPopupMenu>(mnuGridPopup);

    MainForm = this;
    SetGridCommands(this);
    RestoreState();
    UpdateReopenMenu();
    // The signal reports changes only, so the direct call below sets the commands for the state at
    // start, before a document window has been activated.
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [this] { ScreenActiveFormChange(); });
    ScreenActiveFormChange();
}

// Must run before CreateMenus and CreateToolBars, which add these pointers as they stand.
void TMainForm::CreateActions() {
    actFileNew = NewAction(this, "actFileNew", "&New...", "Create a new grid loom document from an image", 3,
                           QKeySequence("Ctrl+N"));
    actFileOpen = NewAction(this, "actFileOpen", "&Open...", "Open an existing grid loom document", 0,
                            QKeySequence("Ctrl+O"));
    actFileSave = NewAction(this, "actFileSave", "&Save", "Save the current grid loom document", 1,
                            QKeySequence("Ctrl+S"));
    actFileSaveAs = NewAction(this, "actFileSaveAs", "Save &As...",
                              "Save the current grid loom document under a new name", -1);
    actFileGenerateImages =
        NewAction(this, "actFileGenerateImages", "&Generate Images...",
                  "Creates the grid loom files for this document", 4, QKeySequence("Ctrl+G"));
    actFilePrefs = NewAction(this, "actFilePrefs", "&Preferences...", "Change program options", 2);
    actFileExit = NewAction(this, "actFileExit", "E&xit", "Exit the program", -1);
    actArrange = NewAction(this, "actArrange", "&Arrange All", {}, -1);
    actCascade = NewAction(this, "actCascade", "&Cascade", {}, -1);
    actMinimizeAll = NewAction(this, "actMinimizeAll", "&Minimize All", {}, -1);
    actTileHorizontally = NewAction(this, "actTileHorizontally", "Tile &Horizontally", {}, -1);
    actTileVertically = NewAction(this, "actTileVertically", "&Tile Vertically", {}, -1);
    actHelpAbout = NewAction(this, "actHelpAbout", "&About...", {}, -1);

    actGridSplitColumn =
        NewAction(this, "actGridSplitColumn", "Split Column", "Split the current column into two", 5);
    actGridSplitRow = NewAction(this, "actGridSplitRow", "Split Row", "Split the current row into two", 6);
    actGridRemoveColumn =
        NewAction(this, "actGridRemoveColumn", "Remove Column", "Remove the current column", 7);
    actGridRemoveRow = NewAction(this, "actGridRemoveRow", "Remove Row", "Remove the current row", 8);
    actGridCreateSub = NewAction(this, "actGridCreateSub", "Create Subdocument",
                                 "Create a subdocument out of the selected cell", 9);
    actGridRemoveSub = NewAction(this, "actGridRemoveSub", "Remove Subdocument...",
                                 "Remove the subdocument in the selected cell", 10);
    actGridEditDialog = NewAction(this, "actGridEditDialog", "Edit Using Dialog...",
                                  "Use the Row Column Editor for this document", 11);
    actGridEditCell = NewAction(this, "actGridEditCell", "Edit Cell...", "Edit this cells properties", 12);

    mnuHelpContents = NewAction(this, "mnuHelpContents", "&Contents", {}, -1, QKeySequence(Qt::Key_F1));
    mnuHelpSearchforHelpOn = NewAction(this, "mnuHelpSearchforHelpOn", "&Search for Help On...", {}, -1);
    mnuHelpHowtoUseHelp = NewAction(this, "mnuHelpHowtoUseHelp", "&How to Use Help", {}, -1);

    // One row for each action. An action left out of this table would show in its menu but do
    // nothing when chosen.
    const std::pair<QAction*, void (TMainForm::*)()> handlers[] = {
        {actFileNew, &TMainForm::actFileNewExecute},
        {actFileOpen, &TMainForm::actFileOpenExecute},
        {actFileSave, &TMainForm::actFileSaveExecute},
        {actFileSaveAs, &TMainForm::actFileSaveAsExecute},
        {actFileGenerateImages, &TMainForm::actFileGenerateImagesExecute},
        {actFilePrefs, &TMainForm::actFilePrefsExecute},
        {actFileExit, &TMainForm::actFileExitExecute},
        {actHelpAbout, &TMainForm::actHelpAboutExecute},
        {mnuHelpContents, &TMainForm::mnuHelpContentsClick},
        {mnuHelpSearchforHelpOn, &TMainForm::mnuHelpSearchforHelpOnClick},
        {mnuHelpHowtoUseHelp, &TMainForm::mnuHelpHowtoUseHelpClick},
        {actGridSplitColumn, &TMainForm::actGridSplitColumnExecute},
        {actGridSplitRow, &TMainForm::actGridSplitRowExecute},
        {actGridRemoveColumn, &TMainForm::actGridRemoveColumnExecute},
        {actGridRemoveRow, &TMainForm::actGridRemoveRowExecute},
        {actGridCreateSub, &TMainForm::actGridCreateSubExecute},
        {actGridRemoveSub, &TMainForm::actGridRemoveSubExecute},
        {actGridEditDialog, &TMainForm::actGridEditDialogExecute},
        {actGridEditCell, &TMainForm::actGridEditCellExecute},
        {actArrange, &TMainForm::ArrangeAll},
        {actCascade, &TMainForm::Cascade},
        {actMinimizeAll, &TMainForm::MinimizeAll},
        {actTileHorizontally, &TMainForm::TileHorizontally},
        {actTileVertically, &TMainForm::TileVertically},
    };
    // The handler is copied into the lambda because the table is gone when this method returns.
    // The init-capture is there because a structured binding cannot be captured by its plain name
    // before C++20.
    for (const auto& [action, handler] : handlers)
        connect(action, &QAction::triggered, this, [this, handler = handler] { RunCommand(handler); });
    // The grid commands wait for a grid to enable them.
    for (int i = 0; i < GridCommandCount; ++i)
        SetGridCommandEnabled(TGridCommand(i), false);
}

// Fills the menu bar and the grid popup from the existing actions. Menu order is the order of the
// addAction calls.
void TMainForm::CreateMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("mnuMain");

    mnuFile = bar->addMenu("&File");
    mnuFile->setObjectName("mnuFile");
    mnuFile->addAction(actFileNew);
    mnuFile->addAction(actFileOpen);
    mnuFileReopen = mnuFile->addMenu("&Reopen");
    mnuFileReopen->setObjectName("mnuFileReopen");
    mnuFileReopenEmpty = mnuFileReopen->addAction("(Empty)");
    mnuFileReopenEmpty->setObjectName("mnuFileReopenEmpty");
    // A placeholder for an empty list; disabled, so it cannot be chosen.
    mnuFileReopenEmpty->setEnabled(false);
    mnuFile->addAction(actFileSave);
    mnuFile->addAction(actFileSaveAs);
    mnuFile->addAction(actFileGenerateImages);
    Separator(mnuFile, "N3");
    mnuFile->addAction(actFilePrefs);
    Separator(mnuFile, "N1");
    mnuFile->addAction(actFileExit);

    mnuEdit = bar->addMenu("&Edit");
    mnuEdit->setObjectName("mnuEdit");
    // The popup hangs on no menu bar, so the frame is given as its parent to delete it.
    mnuGridPopup = new QMenu(this);
    mnuGridPopup->setObjectName("mnuGridPopup");
    // Both menus show the same command actions, but each needs its own separators and so its own
    // names: N4 to N6 in the Edit menu, N7 to N9 in the popup.
    const char* separators[2][3] = {{"N4", "N5", "N6"}, {"N7", "N8", "N9"}};
    QMenu* gridMenus[2] = {mnuEdit, mnuGridPopup};
    for (int m = 0; m < 2; ++m) {
        QMenu* menu = gridMenus[m];
        menu->addAction(actGridSplitColumn);
        menu->addAction(actGridSplitRow);
        Separator(menu, separators[m][0]);
        menu->addAction(actGridRemoveColumn);
        menu->addAction(actGridRemoveRow);
        Separator(menu, separators[m][1]);
        menu->addAction(actGridCreateSub);
        menu->addAction(actGridRemoveSub);
        Separator(menu, separators[m][2]);
        menu->addAction(actGridEditDialog);
        menu->addAction(actGridEditCell);
    }
    // Marks the entry as the menu's default, which the style usually draws in bold.
    mnuGridPopup->setDefaultAction(actGridEditCell);
    // Hides the title in the menu bar. This goes through menuAction because setVisible on the
    // QMenu would act on the drop-down itself.
    mnuEdit->menuAction()->setVisible(false);

    mnuWindow = bar->addMenu("&Window");
    mnuWindow->setObjectName("mnuWindow");
    mnuWindow->addAction(actTileHorizontally);
    mnuWindow->addAction(actTileVertically);
    mnuWindow->addAction(actCascade);
    mnuWindow->addAction(actArrange);
    mnuWindow->addAction(actMinimizeAll);
    // aboutToShow comes before the menu appears, so the update is done in time for each opening.
    connect(mnuWindow, &QMenu::aboutToShow, this, [this] { UpdateWindowMenu(); });

    mnuHelp = bar->addMenu("&Help");
    mnuHelp->setObjectName("mnuHelp");
    mnuHelp->addAction(mnuHelpContents);
    mnuHelp->addAction(mnuHelpSearchforHelpOn);
    mnuHelp->addAction(mnuHelpHowtoUseHelp);
    Separator(mnuHelp, "N2");
    mnuHelp->addAction(actHelpAbout);
}

void TMainForm::CreateToolBars() {
    tbarFile = addToolBar("Main");
    tbarFile->setObjectName("tbarFile");
    tbarFile->setIconSize(QSize(16, 16));
    // A null action stands for a separator.
    const std::pair<QAction*, const char*> fileButtons[] = {
        {actFileNew, "tbtnFileNew"}, {actFileOpen, "tbtnFileOpen"}, {actFileSave, "tbtnSaveImages"},
        {nullptr, nullptr},          {actFilePrefs, "tbtnPrefs"},
    };
    for (const auto& [action, name] : fileButtons) {
        // addSeparator has already put its action on the bar, so only real commands are added in
        // the next line.
        QAction* item = action ? action : tbarFile->addSeparator();
        if (action) tbarFile->addAction(action);
        // The button exists only once the action is on the bar. A separator may have a widget too,
        // but its null name leaves it unnamed.
        if (QWidget* w = tbarFile->widgetForAction(item); w && name) w->setObjectName(name);
    }

    tbarGrid = addToolBar("Grid");
    tbarGrid->setObjectName("tbarGrid");
    tbarGrid->setIconSize(QSize(16, 16));
    QAction* gridButtons[] = {
        actGridSplitColumn, actGridSplitRow,  nullptr, actGridRemoveColumn, actGridRemoveRow, nullptr,
        actGridCreateSub,   actGridRemoveSub, nullptr, actGridEditDialog,   actGridEditCell};
    // Separators use up a number as well: Split Row is ToolButton2, the separator ToolButton3 and
    // Remove Column ToolButton4. Inserting a button renames those after it.
    int number = 0;
    for (QAction* action : gridButtons) {
        ++number;
        QAction* item = action ? action : tbarGrid->addSeparator();
        if (action) tbarGrid->addAction(action);
        if (QWidget* w = tbarGrid->widgetForAction(item))
            w->setObjectName(QString("ToolButton%1").arg(number));
    }
    // Starts hidden, like the Edit menu with the same commands.
    tbarGrid->setVisible(false);
}

// Maps by name, so the order of the enum need not match the order of the actions. A new grid
// command needs a case here, or enabling it has no effect.
QAction* TMainForm::GridAction(TGridCommand command) const {
    switch (command) {
    case TGridCommand::SplitRow:
        return actGridSplitRow;
    case TGridCommand::SplitColumn:
        return actGridSplitColumn;
    case TGridCommand::RemoveRow:
        return actGridRemoveRow;
    case TGridCommand::RemoveColumn:
        return actGridRemoveColumn;
    case TGridCommand::CreateSub:
        return actGridCreateSub;
    case TGridCommand::RemoveSub:
        return actGridRemoveSub;
    case TGridCommand::EditDialog:
        return actGridEditDialog;
    case TGridCommand::EditCell:
        return actGridEditCell;
    }
    // Reached only for a value without a case; SetGridCommandEnabled then does nothing.
    return nullptr;
}

// Also called from CreateActions, so it must rely on nothing but the grid actions, which exist by
// then.
void TMainForm::SetGridCommandEnabled(TGridCommand command, bool enabled) {
    if (QAction* action = GridAction(command)) action->setEnabled(enabled);
}

// The frame keeps ownership; callers must not delete the result or use it after the frame is gone.
IPopupMenu* TMainForm::GridPopupMenu() {
    return gridPopup_.get();
}
