#pragma once
// How the slice grids reach the shell: the document window that shows their tabs, and the frame's
// eight grid commands with the grids' shared popup menu. The app implements both; tests use fakes.
#include <string>

class IPopupMenu;
class TImageSliceGrid;

// Answer of a Yes/No confirmation; Closed when the box was dismissed without a button.
enum class TConfirmAnswer { Yes, No, Closed };

// The document window (TfrmChild) as its grids see it.
class IDocumentHost {
public:
    virtual ~IDocumentHost() = default;
    // A new tab with the caption, holding the grid alone, made the active tab.
    virtual void AddSubDocPage(TImageSliceGrid& grid, const std::string& caption) = 0;
    // Takes the grid off its tab and frees the tab; the grid stays alive (its TGridOwner keeps it).
    virtual void RemoveSubDocPage(TImageSliceGrid& grid) = 0;
    // Makes the grid's tab the active tab.
    virtual void ShowSubDocPage(TImageSliceGrid& grid) = 0;
    // A confirmation box with Yes and No showing text.
    virtual TConfirmAnswer Confirm(const std::string& text) = 0;
};

// The eight grid commands of the frame, in the order UpdateGridActions sets them.
enum class TGridCommand {
    SplitRow,     // actGridSplitRow
    SplitColumn,  // actGridSplitColumn
    RemoveRow,    // actGridRemoveRow
    RemoveColumn, // actGridRemoveColumn
    CreateSub,    // actGridCreateSub
    RemoveSub,    // actGridRemoveSub
    EditDialog,   // actGridEditDialog
    EditCell,     // actGridEditCell
};
constexpr int GridCommandCount = 8;

// The frame (MainForm) as the grids see it.
class IGridCommands {
public:
    virtual ~IGridCommands() = default;
    virtual void SetGridCommandEnabled(TGridCommand command, bool enabled) = 0;
    // mnuGridPopup, shared by every grid; may be null.
    virtual IPopupMenu* GridPopupMenu() = 0;
};

// The frame's commands, installed by the frame when it is created (none in most tests). Grids read
// it when they are created (popup menu) and whenever they update the commands.
inline IGridCommands*& GridCommandsSlot() {
    static IGridCommands* commands = nullptr;
    return commands;
}
inline IGridCommands* GridCommands() {
    return GridCommandsSlot();
}
inline void SetGridCommands(IGridCommands* commands) {
    GridCommandsSlot() = commands;
}
