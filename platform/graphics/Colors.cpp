/*
 * Turns a TColor into the QColor to draw with. Plain colours are split into their red, green and
 * blue parts; system colours carry an index, which is looked up in the application palette. The
 * palette is fetched anew at each call and nothing is cached here, so a changed palette shows the
 * next time a colour is resolved.
 */
#include "platform/graphics/Graphics.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// The system colour indices the program can meet, mapped onto the application palette.
QColor SystemColor(int index) {
    // Without a GUI application there is no palette to ask, so each index gives the same light
    // grey. The cast also yields null when there is no application object at all.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QColor(192, 192, 192);
    QPalette pal = QGuiApplication::palette();
    switch (index) {
    case 0:
        return pal.color(QPalette::Mid); // scroll bar
    case 1:
        return pal.color(QPalette::Window); // desktop
    case 2:
        return pal.color(QPalette::Active, QPalette::Highlight); // active caption
    case 3:
        return pal.color(QPalette::Inactive, QPalette::Highlight); // inactive caption
    case 4:
        return pal.color(QPalette::Button); // menu
    case 5:
        return pal.color(QPalette::Base); // window
    case 6:
        return pal.color(QPalette::Shadow); // window frame
    case 7:
        return pal.color(QPalette::ButtonText); // menu text
    case 8:
        return pal.color(QPalette::Text); // window text
    case 9:
        return pal.color(QPalette::HighlightedText); // caption text
    case 10:
    case 11:
        return pal.color(QPalette::Window); // borders
    case 12:
        return pal.color(QPalette::Dark); // application workspace
    case 13:
        return pal.color(QPalette::Highlight);
    case 14:
        return pal.color(QPalette::HighlightedText);
    case 15:
        return pal.color(QPalette::Button); // button face
    case 16:
        return pal.color(QPalette::Mid); // button shadow
    case 17:
        return pal.color(QPalette::Disabled, QPalette::Text);
    case 18:
        return pal.color(QPalette::ButtonText);
    case 19:
        return pal.color(QPalette::Inactive, QPalette::HighlightedText);
    case 20:
        return pal.color(QPalette::Light); // button highlight
    case 21:
        return pal.color(QPalette::Shadow);
    case 22:
        return pal.color(QPalette::Midlight);
    case 23:
        return pal.color(QPalette::ToolTipText);
    case 24:
        return pal.color(QPalette::ToolTipBase);
    default:
        // An unlisted index is no error and gets the window background.
        return pal.color(QPalette::Window);
    }
}

} // namespace

QColor ToQColor(TColor color) {
    // Only the low byte is the index: a system colour ending in 0x0F gives 15, the button face.
    if (IsSystemColor(color)) return SystemColor(int(static_cast<uint32_t>(color) & 0xFF));
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}
