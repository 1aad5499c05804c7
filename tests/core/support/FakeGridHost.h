#pragma once
// Fakes of the shell as the slice grids see it, for the widget tests: the frame's eight commands
// with the shared popup menu, and a document window that records the tabs it is asked to show.
#include "core/GridHost.h"
#include "core/ImageSliceGrid.h"
#include "platform/ui/CustomGrid.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace gridview_test {

class FakePopupMenu : public IPopupMenu {
public:
    std::vector<TPoint> Opened; // screen points of every Popup
    void Popup(int screenX, int screenY) override { Opened.push_back({screenX, screenY}); }
};

class FakeGridCommands : public IGridCommands {
public:
    // The last state set for each command; empty until set.
    std::array<std::optional<bool>, GridCommandCount> Enabled{};
    int Calls = 0;
    FakePopupMenu Popup;

    void SetGridCommandEnabled(TGridCommand command, bool enabled) override {
        Enabled[static_cast<size_t>(command)] = enabled;
        ++Calls;
    }
    IPopupMenu* GridPopupMenu() override { return &Popup; }
    void Reset() {
        Enabled = {};
        Calls = 0;
    }
    // The eight states in command order, 1 for enabled, 0 for disabled, '-' for unset.
    std::string States() const {
        std::string s;
        for (const auto& e : Enabled)
            s += e ? (*e ? '1' : '0') : '-';
        return s;
    }
};

// Installs the commands for the lifetime of the object (grids take the popup menu at creation).
class ScopedGridCommands {
public:
    explicit ScopedGridCommands(IGridCommands* commands) : previous_(GridCommands()) {
        SetGridCommands(commands);
    }
    ~ScopedGridCommands() { SetGridCommands(previous_); }
    ScopedGridCommands(const ScopedGridCommands&) = delete;
    ScopedGridCommands& operator=(const ScopedGridCommands&) = delete;

private:
    IGridCommands* previous_;
};

// The document window: keeps the tabs, records the shown ones, and moves the active-grid mark
// whenever the shown tab changes, as the real window does.
class FakeDocumentHost : public IDocumentHost {
public:
    TImageSliceGrid* Main = nullptr; // the first tab
    std::vector<TImageSliceGrid*> Pages;
    std::vector<TImageSliceGrid*> Shown;
    TConfirmAnswer Answer = TConfirmAnswer::Yes;

    void AddSubDocPage(TImageSliceGrid& grid, const std::string&) override {
        Pages.push_back(&grid);
        TImageSliceGrid::SetActiveGrid(&grid);
    }
    void RemoveSubDocPage(TImageSliceGrid& grid) override {
        std::erase(Pages, &grid);
        TImageSliceGrid::SetActiveGrid(Main);
    }
    void ShowSubDocPage(TImageSliceGrid& grid) override {
        Shown.push_back(&grid);
        TImageSliceGrid::SetActiveGrid(&grid);
    }
    TConfirmAnswer Confirm(const std::string&) override { return Answer; }
};

} // namespace gridview_test
