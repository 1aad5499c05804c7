/*
 * Opens a menu it does not own at a screen point, or does nothing when the pointer is null.
 */
#include "app/GridPopupMenu.h"

#include <QMenu>

void TGridPopupMenu::Popup(int screenX, int screenY) {
    if (menu_) menu_->popup(QPoint(screenX, screenY));
}
