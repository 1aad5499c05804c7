/*
 * Keeps three things in step for a document window: the grids it owns, the tab pages that view
 * them, and the frame's list of windows. pages_ is the link from a page to its grid, so adding or
 * removing a page has to change it together with the tab control or the pending list. After
 * construction, tab changes made by code block the tab signal and mark the active grid once
 * themselves, while a change made by the user arrives through pcMainChange. The file is loaded
 * before the frame learns of the window; at the end the views go first, then the grids, then the
 * frame's entry.
 */
#include "app/Client.h"

#include "app/ClientPicture.h"
#include "app/FileNames.h"
#include "app/main.h"
#include "core/ImageSliceGrid.h"
#include "core/Options.h"
#include "platform/base/Exceptions.h"
#include "platform/io/SideNames.h"
#include "platform/services/HelpService.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/CustomGridWidget.h"
#include "platform/ui/MessageBox.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

namespace {

// The absolute form of a path as the program's working folder gives it now.
std::string AbsolutePath(const std::string& path) {
    // A path that cannot be made absolute comes back as given. The normal form is worked out from
    // the text alone, without following links: in /home/u, "a/../b.lmd" becomes "/home/u/b.lmd".
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// Loads the document at fileName into grid; where it cannot be read and a backup of it stands beside
// it (left by a save that did not finish), the message names the backup.
void LoadDocument(TImageSliceGrid& grid, const std::string& fileName) {
    try {
        grid.LoadFromFile(fileName);
    } catch (const EAbort&) {
        // Caught ahead of Exception so that an abort passes on unchanged, with no backup search
        // and no added text.
        throw;
    } catch (const Exception& e) {
        std::error_code error;
        // The first search is beside the file that a link leads to, the second beside the name as
        // given. canonical fails for a file that does not exist, which leaves only the second.
        const std::filesystem::path target = std::filesystem::canonical(fileName, error);
        std::string backup = error ? std::string() : FindBackup(target.string());
        if (backup.empty()) backup = FindBackup(fileName);
        if (backup.empty()) throw;
        throw Exception(e.Message() + "\n" + Format("A backup of the document is kept in %s", backup));
    }
}

} // namespace

TfrmChild::TfrmChild(TMainForm& owner) : owner_(owner), grids_(std::make_unique<TGridOwner>(this)) {
    setObjectName("frmChild");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Client Form");
    pcMain = new TClientTabs(this);
    pcMain->setObjectName("pcMain");
    setWidget(pcMain);
    FGrid = &grids_->CreateGrid();
    FGrid->SetColor(TranchelOptions->BackColor);
    tsMain = NewPage(*FGrid);
    tsMain->setObjectName("tsMain");
    pcMain->addTab(tsMain, "Main Document");
    // Connected after the first tab is added, because that addTab already changes the current tab.
    // Create calls pcMainChange itself once the window is in the frame.
    connect(pcMain, &QTabWidget::currentChanged, this, [this] { RunGuarded([this] { pcMainChange(); }); });
}

TfrmChild& TfrmChild::Create(TMainForm& owner, const std::string& fileName) {
    std::unique_ptr<TfrmChild> child(new TfrmChild(owner));
    child->LoadFile(fileName);
    // The unique_ptr holds the window until loading has succeeded; from addSubWindow on, the MDI
    // area is its parent and WA_DeleteOnClose ends it.
    TfrmChild& result = *child.release();
    owner.mdiArea->addSubWindow(&result);
    owner.ChildCreated(&result);
    if (TranchelOptions->MaxDocs) {
        result.showMaximized();
    } else {
        const TBitmap* image = result.FGrid->Image.get();
        // A picture of 200 x 100 opens in a window of 260 x 195.
        if (image) result.resize(image->Width() + 60, image->Height() + 95);
        result.show();
    }
    {
        // Selecting the main tab may or may not change the current one. With the signal blocked,
        // the call below runs pcMainChange exactly once in both cases.
        const QSignalBlocker block(result.pcMain);
        result.pcMain->setCurrentWidget(result.tsMain);
    }
    result.pcMainChange();
    return result;
}

TfrmChild::~TfrmChild() {
    // The views go before the grids they show.
    delete pcMain;
    // ActiveGrid tests this pointer and PageOf searches pages_, so a call that comes back while
    // the grids are destroyed finds neither a tab nor a page.
    pcMain = nullptr;
    pages_.clear();
    grids_.reset();
    owner_.ChildDestroyed(this);
}

void TfrmChild::LoadFile(const std::string& fileName) {
    if (SameText(ExtractFileExt(fileName), std::string(".") + DocumentExtension)) {
        // Ends the batch on every way out, an exception included. Pages made so far have no parent
        // until EndPageBatch hands them to pcMain, which then deletes them with the window.
        struct Batch {
            TfrmChild& child;
            ~Batch() { child.EndPageBatch(); }
        } batch{*this};
        BeginPageBatch();
        LoadDocument(*FGrid, fileName);
        if (!FGrid->Image) throw Exception("Invalid File Format");
        setWindowTitle(QString::fromLocal8Bit(fileName));
        fullPath_ = AbsolutePath(fileName);
    } else {
        FGrid->SetImage(LoadPictureBitmap(fileName));
        setWindowTitle(UntitledCaption);
    }
}

// The title doubles as the document's path: SaveChild writes to it unless it equals
// UntitledCaption, so other text must not be put in the title of a loaded document.
std::string TfrmChild::Caption() const {
    return windowTitle().toLocal8Bit().toStdString();
}

void TfrmChild::SaveToFile(const std::string& fileName) {
    // Caption and path change only after the write, so a save that throws leaves the window under
    // its former name.
    FGrid->SaveToFile(fileName);
    setWindowTitle(QString::fromLocal8Bit(fileName));
    fullPath_ = AbsolutePath(fileName);
}

void TfrmChild::GenerateImages(const std::string& folder, const std::string& prefix) {
    FGrid->GenerateImages(folder, prefix);
}

TImageSliceGrid* TfrmChild::ActiveGrid() const {
    if (!pcMain) return nullptr;
    return pages_.value(pcMain->currentWidget(), nullptr);
}

bool TfrmChild::DocumentModified() const {
    if (FGrid->Modified) return true;
    for (const auto& row : FGrid->CellContents)
        for (const TCellContents& cell : row)
            if (cell.IsSubDoc && cell.SubDoc && cell.SubDoc->Modified) return true;
    return false;
}

bool TfrmChild::FormCloseQuery() {
    if (!DocumentModified()) return true;
    const std::string question = "Save changes to '" + Caption() + "' before closing?";
    switch (AskYesNoCancel(question)) {
    case mrYes:
        // A save that throws keeps the window open. A Save As dialog that was cancelled returns
        // normally with nothing written, so the modified state is asked again before closing is
        // allowed.
        if (!RunGuarded([this] { owner_.SaveChild(*this); })) return false;
        return !DocumentModified();
    case mrNo:
        return true;
    default:
        return false;
    }
}

void TfrmChild::FormClose() {
    if (Caption() == UntitledCaption) return;
    // The reopen list gets the path from where it was opened or saved, so that it names the same file
    // from any working folder.
    TranchelOptions->AddPrevDoc(fullPath_.empty() ? Caption() : fullPath_);
    owner_.UpdateReopenMenu();
}

void TfrmChild::closeEvent(QCloseEvent* event) {
    // Starts as false, so a failure while asking keeps the window open. It is set before FormClose
    // runs, so a failure in updating the reopen list does not.
    bool close = false;
    RunGuarded([&] {
        close = FormCloseQuery();
        if (close) FormClose();
    });
    if (!close) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

void TfrmChild::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        RunGuarded([] { Help().Contents(); });
        return;
    }
    QMdiSubWindow::keyPressEvent(event);
}

void TfrmChild::pcMainChange() {
    MarkActiveGrid();
    if (TImageSliceGrid* grid = ActiveGrid()) grid->UpdateGridActions();
}

// The page is returned without a parent but is already in pages_: the caller must add it to pcMain
// or to pendingPages_.
QWidget* TfrmChild::NewPage(TImageSliceGrid& grid) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new TCustomGridWidget(grid, page);
    view->setObjectName("grid");
    layout->addWidget(view);
    pages_.insert(page, &grid);
    return page;
}

QWidget* TfrmChild::PageOf(const TImageSliceGrid& grid) const {
    for (auto it = pages_.begin(); it != pages_.end(); ++it)
        if (it.value() == &grid) return it.key();
    return nullptr;
}

void TfrmChild::BeginPageBatch() {
    batching_ = true;
}

void TfrmChild::EndPageBatch() noexcept {
    if (!batching_) return;
    batching_ = false;
    {
        // With the signal blocked, pcMainChange does not run for the added tabs; MarkActiveGrid
        // below does the marking once for the whole batch.
        const QSignalBlocker block(pcMain);
        pcMain->AddTabs(pendingPages_);
        if (pendingCurrent_) pcMain->setCurrentWidget(pendingCurrent_);
    }
    pendingPages_.clear();
    pendingCurrent_ = nullptr;
    MarkActiveGrid();
}

void TfrmChild::AddSubDocPage(TImageSliceGrid& grid, const std::string& caption) {
    QWidget* page = NewPage(grid);
    if (batching_) {
        pendingPages_.emplace_back(page, QString::fromLocal8Bit(caption));
        // The page added last becomes current when the batch ends, as it would if the tabs were
        // added one by one.
        pendingCurrent_ = page;
        return;
    }
    const QSignalBlocker block(pcMain);
    pcMain->addTab(page, QString::fromLocal8Bit(caption));
    pcMain->setCurrentWidget(page);
    MarkActiveGrid();
}

void TfrmChild::RemoveSubDocPage(TImageSliceGrid& grid) {
    QWidget* page = PageOf(grid);
    // A grid without a page is ignored, and the main page is never removed.
    if (!page || page == tsMain) return;
    auto pending = std::find_if(pendingPages_.begin(), pendingPages_.end(),
                                [page](const auto& p) { return p.first == page; });
    // A page still waiting is not in the tab control. It has to leave the list before it is
    // deleted, or EndPageBatch would add a dangling pointer.
    if (pending != pendingPages_.end()) {
        pendingPages_.erase(pending);
        if (pendingCurrent_ == page) pendingCurrent_ = nullptr;
        pages_.remove(page);
        delete page;
        return;
    }
    const int index = pcMain->indexOf(page);
    {
        const QSignalBlocker block(pcMain);
        // removeTab does not delete the page, which is why that follows below. With four tabs,
        // removing index 1 selects the new index 1; removing index 3 leaves a count of 3 and
        // selects index 0.
        pcMain->removeTab(index);
        // The tab that followed the removed one, or the first when it was the last.
        pcMain->setCurrentIndex(index < pcMain->count() ? index : 0);
    }
    pages_.remove(page);
    delete page;
    MarkActiveGrid();
}

void TfrmChild::ShowSubDocPage(TImageSliceGrid& grid) {
    if (QWidget* page = PageOf(grid)) {
        if (batching_) {
            // The page may not be in the tab control yet, so the wish is only noted; the last one
            // wins.
            pendingCurrent_ = page;
            return;
        }
        const QSignalBlocker block(pcMain);
        pcMain->setCurrentWidget(page);
    }
    MarkActiveGrid();
}

TConfirmAnswer TfrmChild::Confirm(const std::string& text) {
    switch (MessageDlg(text, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo)) {
    case mrYes:
        return TConfirmAnswer::Yes;
    case mrNo:
        return TConfirmAnswer::No;
    default:
        return TConfirmAnswer::Closed;
    }
}

void TfrmChild::MarkActiveGrid() {
    // A window in the background must not take the active mark from the one in front. While a file
    // loads, the window is not in the frame's list yet, so this does nothing.
    if (owner_.ActiveChild() == this) TImageSliceGrid::SetActiveGrid(ActiveGrid());
}
