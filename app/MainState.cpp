// The frame's start and end, command enabling, the document window list and the Reopen menu.
#include "app/Client.h"
#include "app/FileNames.h"
#include "app/GridPopupMenu.h"
#include "app/main.h"
#include "core/ImageSliceGrid.h"
#include "core/Options.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <algorithm>
#include <functional>

namespace {

// Runs f from the event loop once window's native window is on the screen.
class TWhenExposed : public QObject {
public:
    // The window is the parent, so a window that goes first takes the waiting object along. An
    // exposed window queues f at once, one not yet exposed is watched, and without a native window
    // f is dropped and the object deletes itself.
    TWhenExposed(QWidget& window, std::function<void()> f) : QObject(&window), f_(std::move(f)) {
        QWindow* handle = window.windowHandle();
        if (handle && handle->isExposed())
            Run();
        else if (handle)
            handle->installEventFilter(this);
        else
            deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            // Removed before Run, so that later expose events do not queue f again. The event
            // itself is passed on, as the window still needs it to paint.
            watched->removeEventFilter(this);
            Run();
        }
        return false;
    }

private:
    void Run() {
        // The zero timer lets the current event finish first: f may open a message box, whose own
        // event loop should not run inside the show or expose handling. With this object as
        // context, the call is dropped if the object is deleted before.
        QTimer::singleShot(0, this, [this] {
            RunGuarded(f_);
            deleteLater();
        });
    }
    std::function<void()> f_;
};

} // namespace

TMainForm::~TMainForm() {
    // Taken first, while the window still has its state and geometry.
    StoreState();
    // Each deleted window calls ChildDestroyed, which with this flag set no longer refreshes the
    // commands of a frame that is going away.
    destroying_ = true;
    // The document windows go with the frame; their close handling does not run.
    const std::vector<TfrmChild*> children = children_;
    // Walks a copy, because each delete erases the window's entry from children_.
    for (TfrmChild* child : children)
        delete child;
    SetGridCommands(nullptr);
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::RestoreState() {
    const TTranchelOptions& options = *TranchelOptions;
    if (options.FormState == 0) {
        // The stored size is the outer one: the client area gets what the borders leave of it once
        // the window system has told their size.
        outerSize_ = QSize(options.MainFormRight, options.MainFormBottom);
        // A first approximation that is too large by the borders; FitOuterSize corrects it when
        // their size is known.
        resize(outerSize_);
        const int left = options.MainFormLeft, top = options.MainFormTop;
        const int screenWidth = Screen().Width(), screenHeight = Screen().Height();
        // The stored place is used only if its top left corner lies on the screen. A left of 2500
        // on a screen 1920 wide centres the frame instead: at a width of 800, left becomes 560.
        if (left >= 0 && top >= 0 && left < screenWidth && top < screenHeight)
            move(left, top);
        else
            move(std::max(0, (screenWidth - width()) / 2), std::max(0, (screenHeight - height()) / 2));
    } else {
        // The designed bounds stay as the normal size, centred.
        move(std::max(0, (Screen().Width() - width()) / 2), std::max(0, (Screen().Height() - height()) / 2));
        // Values as StoreState writes them: 1 is minimized, 2 maximized. Any value other than 0
        // and 1 ends up maximized.
        setWindowState(options.FormState == 1 ? Qt::WindowMinimized : Qt::WindowMaximized);
    }
    mdiArea->setBackground(QBrush(ToQColor(options.MainColor)));
}

void TMainForm::StoreState() {
    TTranchelOptions& options = *TranchelOptions;
    const Qt::WindowStates state = windowState();
    // Minimized wins when both flags are set, as for a maximized window that was then minimized.
    options.FormState = state & Qt::WindowMinimized ? 1 : state & Qt::WindowMaximized ? 2 : 0;
    if (options.FormState == 0) {
        // Bounds are stored only in the normal state; otherwise the earlier ones stay. They
        // include the borders, matching what RestoreState expects: storing the inner size would
        // make the frame smaller with each run.
        const QRect outer = frameGeometry();
        options.SetMainFormBounds(outer.y(), outer.x(), outer.width(), outer.height());
    }
}

// Does its work once: a valid outerSize_ means the correction is still due, and clearing it ends
// the matter.
void TMainForm::FitOuterSize() {
    if (!outerSize_.isValid() || !windowHandle() || !isVisible()) return;
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
        outerSize_ = {};
        return;
    }
    const QMargins borders = windowHandle()->frameMargins();
    // No borders reported yet, so outerSize_ is kept and a later event tries again. With borders
    // of 8 left, right and bottom and 30 on top, an outer 800 x 600 gives a client area of 784 x
    // 562.
    if (borders.isNull()) return;
    const QSize client = outerSize_.shrunkBy(borders);
    // Cleared before the resize, whose event comes back here through event() and would otherwise
    // start the correction again.
    outerSize_ = {};
    resize(client);
}

bool TMainForm::event(QEvent* event) {
    const bool result = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::WindowActivate:
        FitOuterSize();
        break;
    default:
        break;
    }
    return result;
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_) return;
    // Show events also come when the frame is restored from an icon; the flag limits the start
    // work to the first one.
    shown_ = true;
    if (!startFiles_.isEmpty()) RunGuarded([this] { OpenFiles(startFiles_); });
    // A settings file that could not be read is reported once, when the frame is on the screen.
    const std::string warning = TakeRegistryLoadWarning();
    if (!warning.empty())
        new TWhenExposed(*this,
                         [warning] { MessageDlg(warning, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Asks about every document before the frame closes and closes none here, so a cancel at the
    // second leaves the first window open too. A failed question counts as a refusal, since
    // mayClose starts as false.
    for (TfrmChild* child : Children()) {
        bool mayClose = false;
        RunGuarded([&] { mayClose = child->FormCloseQuery(); });
        if (!mayClose) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void TMainForm::RunCommand(void (TMainForm::*handler)()) {
    RunGuarded([this, handler] { (this->*handler)(); });
}

TfrmChild* TMainForm::ActiveChild() const {
    // currentSubWindow still answers while another application is in front, when activeSubWindow
    // may be null. The list check drops windows not yet registered or already taken out by
    // ChildDestroyed.
    auto* child = qobject_cast<TfrmChild*>(mdiArea->currentSubWindow());
    return std::find(children_.begin(), children_.end(), child) != children_.end() ? child : nullptr;
}

std::vector<TfrmChild*> TMainForm::Children() const {
    return children_;
}

TfrmChild& TMainForm::CreateChild(const std::string& fileName) {
    return TfrmChild::Create(*this, fileName);
}

void TMainForm::OpenFiles(const QStringList& files) {
    if (files.isEmpty()) return;
    TBusyCursor busy;
    // Files open in the order given; an exception from one ends the loop, and windows opened
    // before it stay.
    for (const QString& file : files)
        CreateChild(file.toLocal8Bit().toStdString());
}

void TMainForm::ChildCreated(TfrmChild* child) {
    // Listed before it is activated, because ActiveChild accepts only windows in this list.
    children_.push_back(child);
    mdiArea->setActiveSubWindow(child);
    ScreenActiveFormChange();
}

void TMainForm::ChildDestroyed(TfrmChild* child) {
    // Also reached by a window whose file failed to load; it was never listed, so nothing is
    // erased.
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
    if (!destroying_) ScreenActiveFormChange();
}

TImageSliceGrid* TMainForm::ActiveGrid() const {
    TfrmChild* child = ActiveChild();
    return child ? child->ActiveGrid() : nullptr;
}

void TMainForm::ScreenActiveFormChange() {
    const bool isDocument = ActiveChild() != nullptr;
    const bool hasWindows = !children_.empty();
    // Saving and generating need an active document, while arranging needs only some open window.
    for (QAction* action : {actFileSave, actFileSaveAs, actFileGenerateImages})
        action->setEnabled(isDocument);
    for (QAction* action : {actArrange, actCascade, actMinimizeAll, actTileHorizontally, actTileVertically})
        action->setEnabled(hasWindows);
    mnuEdit->menuAction()->setVisible(hasWindows);
    tbarGrid->setVisible(hasWindows);
    // The tool bars' context menu cannot bring the grid tool bar back without a document.
    tbarGrid->toggleViewAction()->setEnabled(hasWindows);
    TImageSliceGrid* grid = hasWindows ? ActiveGrid() : nullptr;
    TImageSliceGrid::SetActiveGrid(grid);
    if (grid) grid->UpdateGridActions();
}

void TMainForm::UpdateReopenMenu() {
    // actions() returns a copy of the list, so entries can be removed while walking it. The
    // placeholder for an empty list stays and is only shown or hidden.
    for (QAction* item : mnuFileReopen->actions()) {
        if (item == mnuFileReopenEmpty) continue;
        mnuFileReopen->removeAction(item);
        delete item;
    }
    const auto& docs = TranchelOptions->PrevDocs;
    mnuFileReopenEmpty->setVisible(docs.empty());
    // A menu checks each new entry against all it holds: a list from a settings file may be far
    // longer than any menu can show, so only its newest entries get one.
    const size_t shown = std::min(docs.size(), ReopenMenuEntries);
    // PrevDocs holds the newest path last, so the walk runs backwards: a, b, c appear as c, b, a.
    for (auto it = docs.rbegin(); it != docs.rbegin() + std::ptrdiff_t(shown); ++it) {
        const QString path = QString::fromLocal8Bit(*it);
        QAction* item = mnuFileReopen->addAction(LiteralMenuText(path));
        // The real path is kept as data because the item's text has its "&" doubled and could not
        // be opened as it stands.
        item->setData(path);
        connect(item, &QAction::triggered, this,
                [this, item] { RunGuarded([this, item] { ReopenItemClick(item); }); });
    }
}

void TMainForm::ReopenItemClick(QAction* item) {
    if (!item) return;
    TBusyCursor busy;
    CreateChild(item->data().toString().toLocal8Bit().toStdString());
}
