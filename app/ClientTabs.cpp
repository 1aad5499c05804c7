/*
 * Appends many tabs while the tab bar answers size questions from a cache, so a caption is not
 * measured again at every layout. AddTabs freezes the bar, adds the pages with signals and updates
 * off, thaws it and sets one caption again to force a final layout. Its cast of the bar relies on
 * the constructor having installed TBatchTabBar.
 */
#include "app/ClientTabs.h"

#include <QSignalBlocker>
#include <QTabBar>

namespace {

// A tab bar that, while frozen, measures each tab once.
class TBatchTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

    void Freeze(bool on) {
        frozen_ = on;
        // Cleared in both directions, so sizes from an earlier batch cannot be taken for those of
        // new tabs.
        sizes_.clear();
        minimumSizes_.clear();
    }

protected:
    QSize tabSizeHint(int index) const override {
        return frozen_ ? Kept(sizes_, index, [&] { return QTabBar::tabSizeHint(index); })
                       : QTabBar::tabSizeHint(index);
    }
    QSize minimumTabSizeHint(int index) const override {
        return frozen_ ? Kept(minimumSizes_, index, [&] { return QTabBar::minimumTabSizeHint(index); })
                       : QTabBar::minimumTabSizeHint(index);
    }

private:
    template <typename Measure> static QSize Kept(std::vector<QSize>& kept, int index, Measure measure) {
        if (index < 0) return measure();
        if (size_t(index) >= kept.size()) kept.resize(size_t(index) + 1);
        QSize& size = kept[size_t(index)];
        // A default QSize is -1 x -1 and so invalid, which marks a slot not measured yet. Asking
        // for index 5 first grows the list to six such slots and measures only the last.
        if (!size.isValid()) size = measure();
        return size;
    }

    bool frozen_ = false;
    mutable std::vector<QSize> sizes_;
    mutable std::vector<QSize> minimumSizes_;
};

} // namespace

TClientTabs::TClientTabs(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new TBatchTabBar(this));
}

void TClientTabs::AddTabs(const std::vector<std::pair<QWidget*, QString>>& pages) {
    if (pages.empty()) return;
    auto* bar = static_cast<TBatchTabBar*>(tabBar());
    // Remembered so that a caller who had already turned updates off does not find them on
    // afterwards.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    {
        const QSignalBlocker block(this);
        const QSignalBlocker blockBar(bar);
        // Tabs are only appended, so a kept size stays the size of its tab.
        bar->Freeze(true);
        for (const auto& [page, caption] : pages)
            addTab(page, caption);
        bar->Freeze(false);
        // Once more with the sizes measured now.
        bar->setTabText(0, bar->tabText(0));
    }
    setUpdatesEnabled(updates);
}
