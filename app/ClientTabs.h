#pragma once
// The document window's tab control, able to take many tabs at once: the tab bar lays out all its
// tabs again for each tab added, measuring every caption, so adding n tabs one by one costs n * n
// measurements. While a batch is added the bar keeps each tab's measured size.
#include <QString>
#include <QTabWidget>
#include <utility>
#include <vector>

class TClientTabs : public QTabWidget {
    Q_OBJECT
public:
    explicit TClientTabs(QWidget* parent = nullptr);
    // Appends the pages with their captions, with updates off; the current tab stays.
    void AddTabs(const std::vector<std::pair<QWidget*, QString>>& pages);
};
