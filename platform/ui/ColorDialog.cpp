/*
 * Runs the colour choice through a replaceable service whose default is a modal Qt dialog parented
 * to DialogParent().
 */
#include "platform/ui/ColorDialog.h"

#include "platform/base/Seam.h"
#include "platform/graphics/Graphics.h"
#include "platform/ui/Application.h"

#include <QColorDialog>

namespace {

class QtColorDialog : public ColorDialogService {
public:
    bool Execute(TColor& color) override {
        QColorDialog dlg(ToQColor(color), DialogParent());
        if (dlg.exec() != QDialog::Accepted) return false;
        QColor c = dlg.selectedColor();
        if (!c.isValid()) return false;
        // Reached only after OK with a valid colour, so a cancel leaves the caller's value
        // untouched. Alpha is dropped.
        color = RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
        return true;
    }
};

} // namespace

ColorDialogService& ColorDialog() {
    static QtColorDialog qt;
    return CurrentService<ColorDialogService>(qt);
}

void InstallColorDialog(ColorDialogService* fake) {
    InstalledService<ColorDialogService>() = fake;
}
