#pragma once
// The preferences dialog: edits every setting of TranchelOptions on three pages (General, HTML,
// Colors, with help contexts 4, 5 and 6). OK copies the controls into the settings; Cancel and Esc
// change nothing. The dialog writes nothing to the settings file: the settings do that at program end.
#include "platform/base/Types.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmPreferences;
}
class TColorSwatch;

class TfrmPreferences : public QDialog {
    Q_OBJECT
public:
    // Builds the form from Prefs.ui and runs FormCreate (page General first, the settings loaded).
    explicit TfrmPreferences(QWidget* parent = nullptr);
    ~TfrmPreferences() override;

    void LoadOptions();
    void SaveOptions();

    void btnOKClick();
    // Indent, image root, browser and link-mark controls are enabled exactly when chkGenHTML is on.
    void chkGenHTMLClick();
    // Shows the option panel of the chosen image format.
    void rbSaveImagesAsClick();
    void tbCompressionChange();
    void btnBackColorClick();
    void btnMainColorClick();
    void btnGIFTransColClick();
    // Help on the page that is showing.
    void btnHelpClick();
    // Sees every key before the focused control; F1 acts as Help. True when the key was used.
    bool FormKeyDown(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void ChooseColor(TColorSwatch* swatch);

    std::unique_ptr<Ui::TfrmPreferences> ui;
};

// Shows the dialog modally; true when it was closed with OK (the settings have then changed).
// After true the caller (the frame's Preferences command) recolours its document area with
// MainColor and the main grid of every document window with BackColor; sub-document grids keep
// their colour.
bool ShowPreferences(QWidget* parent);
