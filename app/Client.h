#pragma once
// The document window: a tab control whose first tab, "Main Document", shows the document's main slice
// grid and whose further tabs show its sub-documents. It builds the document from a picture or a
// document file, asks before unsaved changes are lost, records saved documents in the reopen list when
// it is closed, and gives its grids the three tab operations.
#include "app/ClientTabs.h"
#include "core/GridHost.h"

#include <QHash>
#include <QMdiSubWindow>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TGridOwner;
class TImageSliceGrid;
class TMainForm;

class TfrmChild : public QMdiSubWindow, public IDocumentHost {
    Q_OBJECT
public:
    // TfrmChild.Create: a document window on the file, added to the frame and shown. A file whose
    // extension is ".lmd" (any case) is read as a document, any other as a picture; a failure frees
    // the half-built window and propagates.
    static TfrmChild& Create(TMainForm& owner, const std::string& fileName);
    ~TfrmChild() override;

    // The document file's path as given, or "Untitiled".
    std::string Caption() const;
    // Writes the document; the caption becomes the file name once the file is written.
    void SaveToFile(const std::string& fileName);
    // Slice images (and the page) from the main grid, whatever tab is showing.
    void GenerateImages(const std::string& folder, const std::string& prefix);
    // The grid on the active tab, or null.
    TImageSliceGrid* ActiveGrid() const;
    TImageSliceGrid& MainGrid() const { return *FGrid; }
    // The main grid or a sub-document grid still attached to one of its cells holds unsaved changes.
    bool DocumentModified() const;

    // The close question; false keeps the window open.
    bool FormCloseQuery();
    // The user closed the window: the reopen list learns a saved document's path.
    void FormClose();
    // Sets the frame's grid commands from the grid on the active tab.
    void pcMainChange();

    // IDocumentHost
    void AddSubDocPage(TImageSliceGrid& grid, const std::string& caption) override;
    void RemoveSubDocPage(TImageSliceGrid& grid) override;
    void ShowSubDocPage(TImageSliceGrid& grid) override;
    TConfirmAnswer Confirm(const std::string& text) override;

    TClientTabs* pcMain = nullptr;
    QWidget* tsMain = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit TfrmChild(TMainForm& owner);
    void LoadFile(const std::string& fileName);
    // A tab page holding a view of the grid as its only control.
    QWidget* NewPage(TImageSliceGrid& grid);
    QWidget* PageOf(const TImageSliceGrid& grid) const;
    // Tells every grid whether it is the one on the active tab.
    void MarkActiveGrid();
    // While a document loads, its sub-document pages are kept aside and added at the end in one
    // batch (TClientTabs::AddTabs): adding them one by one and showing each would cost time that
    // grows with the square of their number.
    void BeginPageBatch();
    void EndPageBatch() noexcept;

    TMainForm& owner_;
    std::unique_ptr<TGridOwner> grids_;
    TImageSliceGrid* FGrid = nullptr;
    QHash<QWidget*, TImageSliceGrid*> pages_;
    bool batching_ = false;
    std::vector<std::pair<QWidget*, QString>> pendingPages_;
    QWidget* pendingCurrent_ = nullptr;
    // The document file's absolute path, taken when it was opened or saved.
    std::string fullPath_;
};
