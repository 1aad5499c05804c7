#pragma once
// mnuGridPopup as the grids see it: a popup menu that opens at a screen point while AutoPopup is on.
#include "platform/ui/CustomGrid.h"

class QMenu;

class TGridPopupMenu : public IPopupMenu {
public:
    explicit TGridPopupMenu(QMenu* menu) : menu_(menu) {}
    void Popup(int screenX, int screenY) override;

private:
    QMenu* menu_;
};
