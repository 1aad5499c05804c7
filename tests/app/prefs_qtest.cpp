/*
 * Drives the preferences dialog through its real widgets and checks what it loads, shows and
 * stores. The tests share one route: set fields in the global TranchelOptions, build and show a
 * TfrmPreferences, find controls by object name, act on them, then compare the options or the
 * widgets. Options must be set before the dialog is built, since it fills its controls from them.
 * Whole-settings comparisons go through a snapshot struct, so a change to an unrelated setting
 * also fails. Colour choices are answered by a scripted fake instead of a real dialog.
 */
#include "app/Prefs.h"
#include "app/PrefsSwatch.h"
#include "core/Options.h"
#include "platform/ui/ColorDialog.h"
#include "support/AppFakes.h"
#include "support/FontSets.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

// Stands in for the colour chooser. A test sets the answer beforehand, triggers the dialog, then
// reads from the list which colour each call was opened with.
struct FakeColorDialog : ColorDialogService {
    std::vector<TColor> started;  // the colour each call started with
    std::optional<TColor> answer; // nullopt: the user cancels
    bool Execute(TColor& color) override {
        // The start colour is recorded before the answer is looked at, so a cancelled call is
        // listed too. On cancel the caller's colour is left as it came in.
        started.push_back(color);
        if (!answer) return false;
        color = *answer;
        return true;
    }
};

// All settings the dialog edits, for whole comparisons.
struct Snapshot {
    // The fields, the initialiser list in Of and the markers in Describe describe the same
    // settings. A new setting needs adding in all three, or comparisons miss it or failure texts
    // omit it.
    std::string FileSep, ImageRoot;
    int FileNumType, Indent, SaveAsType, JPGCompQty;
    bool GenHTML, ShowHTML, DispLinks, MaxDocs, JPGUseProg, GIFUseProg, GIFTrans;
    TColor BackColor, MainColor, GIFTransColor;
    // The defaulted comparison goes through every field, so one differing setting makes two
    // snapshots unequal.
    bool operator==(const Snapshot&) const = default;
    static Snapshot Of(const TTranchelOptions& o) {
        // The list is positional and must follow the order of the fields above. Swapping two of
        // the same type, such as GenHTML and ShowHTML, would still compile and would mislabel the
        // values.
        return {o.FileSep,  o.ImageRoot, o.FileNumType, o.Indent,       o.SaveAsType, o.JPGCompQty,
                o.GenHTML,  o.ShowHTML,  o.DispLinks,   o.MaxDocs,      o.JPGUseProg, o.GIFUseProg,
                o.GIFTrans, o.BackColor, o.MainColor,   o.GIFTransColor};
    }
};

// Builds the text shown when snapshots differ. Each chained arg call fills the lowest marker still
// left, so the calls must stay in the order of the numbers. Flags print as 0 or 1 and colours in
// hex without padding: 0x00FF00 appears as ff00.
QString Describe(const Snapshot& s) {
    return QString("FileSep=%1 ImageRoot=%2 FileNumType=%3 Indent=%4 SaveAsType=%5 JPGCompQty=%6 "
                   "GenHTML=%7 ShowHTML=%8 DispLinks=%9 MaxDocs=%10 JPGUseProg=%11 GIFUseProg=%12 "
                   "GIFTrans=%13 BackColor=%14 MainColor=%15 GIFTransColor=%16")
        .arg(QString::fromStdString(s.FileSep), QString::fromStdString(s.ImageRoot))
        .arg(s.FileNumType)
        .arg(s.Indent)
        .arg(s.SaveAsType)
        .arg(s.JPGCompQty)
        .arg(s.GenHTML)
        .arg(s.ShowHTML)
        .arg(s.DispLinks)
        .arg(s.MaxDocs)
        .arg(s.JPGUseProg)
        .arg(s.GIFUseProg)
        .arg(s.GIFTrans)
        .arg(uint32_t(s.BackColor), 0, 16)
        .arg(uint32_t(s.MainColor), 0, 16)
        .arg(uint32_t(s.GIFTransColor), 0, 16);
}

// QCOMPARE picks this overload up to print both sides of a failed comparison. It releases the
// result with delete[], which is why the text is copied with qstrdup.
char* toString(const Snapshot& s) {
    return qstrdup(Describe(s).toUtf8().constData());
}

// Looks through all descendants for a control with this name and type, on hidden pages and panels
// too. QVERIFY cannot be used here because it expands to a plain return, so a missing control ends
// the whole run through qFatal. Callers can therefore use the pointer without a check.
template <class T> T* Find(QWidget& dialog, const char* name) {
    T* w = dialog.findChild<T*>(name);
    if (!w) qFatal("no control %s", name);
    return w;
}

} // namespace

// Qt Test runs the private slots in the order declared, with init before and cleanup after each
// one. Every test thus starts with a newly built environment and a colour fake that cancels.
class PrefsTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        env = std::make_unique<AppEnvironment>();
        InstallColorDialog(&colors);
        // Assigning a default object clears recorded calls and the answer from the previous test.
        // The object keeps its address, so the pointer just installed remains valid.
        colors = FakeColorDialog{};
    }
    void cleanup() {
        // The pointer to the fake is withdrawn before the environment goes away. Qt Test also
        // calls this after a failed test, so the next one starts from the same state.
        InstallColorDialog(nullptr);
        env.reset();
    }

    void loadThenOkOrCancel();
    void radioToValue();
    void genHTMLEnablingRule();
    void onePanelPerFormat();
    void sliderShowsItsNumber();
    void helpForThePageShowing();
    void swatchesOpenTheColourDialog();
    void typedImageRootSurvivesLeavingTheEdit();
    void cancelAndEscChangeNothing();
    void showPreferencesTellsWhetherOkWasPressed();
    void layoutShowsEveryTextWhole();

private:
    std::unique_ptr<AppEnvironment> env;
    FakeColorDialog colors;
};

// Runs each row twice, once closing with OK and once with Cancel. A row sets options, checks how
// the controls show them, and says how OK may alter them; Cancel must leave the loaded values as
// they were, even those the controls cannot represent.
void PrefsTest::loadThenOkOrCancel() {
    struct Row {
        const char* what;
        std::function<void(TTranchelOptions&)> set;
        std::function<void(QWidget&)> checkControls;
        std::function<void(Snapshot&)> afterOk; // the settings OK gives, from the loaded ones
    };
    // For rows where OK must write back exactly what was loaded.
    auto same = [](Snapshot&) {};
    const Row rows[] = {
        {"defaults", [](TTranchelOptions&) {},
         [](QWidget& d) {
             QCOMPARE(Find<QLineEdit>(d, "edtFileSep")->text(), QString("_"));
             QVERIFY(Find<QRadioButton>(d, "rgNumberTypeItem0")->isChecked());
             QVERIFY(!Find<QCheckBox>(d, "chkGenHTML")->isChecked());
             QCOMPARE(Find<QSpinBox>(d, "sedtIndent")->value(), 2);
             QCOMPARE(Find<QLineEdit>(d, "edtImageRoot")->text(), QString("images"));
             QVERIFY(Find<QCheckBox>(d, "chkShowHTML")->isChecked());
             QVERIFY(Find<QCheckBox>(d, "chkDispLinks")->isChecked());
             QVERIFY(Find<QRadioButton>(d, "rbBMP")->isChecked());
             // The compression value is loaded even though BMP is the chosen format, so switching
             // to JPG later starts from the stored number.
             QCOMPARE(Find<QSlider>(d, "tbCompression")->value(), 90);
             QCOMPARE(Find<QLabel>(d, "lblComp")->text(), QString("90"));
             QCOMPARE(Find<TColorSwatch>(d, "pnlBackColor")->Color(), clWhite);
             QCOMPARE(Find<TColorSwatch>(d, "pnlMainColor")->Color(), clAppWorkSpace);
         },
         same},
        {"every setting changed",
         [](TTranchelOptions& o) {
             o.FileSep = "-";
             o.FileNumType = 1;
             o.GenHTML = true;
             o.Indent = 5;
             o.ImageRoot = "img";
             o.ShowHTML = false;
             o.BackColor = 0x102030;
             o.DispLinks = false;
             o.MainColor = 0x405060;
             o.MaxDocs = false;
             o.SaveAsType = 2;
             o.JPGCompQty = 33;
             o.JPGUseProg = true;
             o.GIFUseProg = true;
             o.GIFTrans = true;
             o.GIFTransColor = 0x00FF00;
         },
         [](QWidget& d) {
             QCOMPARE(Find<QLineEdit>(d, "edtFileSep")->text(), QString("-"));
             QVERIFY(Find<QRadioButton>(d, "rgNumberTypeItem1")->isChecked());
             QVERIFY(Find<QCheckBox>(d, "chkGenHTML")->isChecked());
             QCOMPARE(Find<QSpinBox>(d, "sedtIndent")->value(), 5);
             QVERIFY(!Find<QCheckBox>(d, "chkShowHTML")->isChecked());
             QVERIFY(!Find<QCheckBox>(d, "chkDispLinks")->isChecked());
             QVERIFY(!Find<QCheckBox>(d, "chkMaxDocs")->isChecked());
             QVERIFY(Find<QRadioButton>(d, "rbGIF")->isChecked());
             QCOMPARE(Find<QLabel>(d, "lblComp")->text(), QString("33"));
             QVERIFY(Find<QCheckBox>(d, "chkProgDisp")->isChecked());
             QVERIFY(Find<QCheckBox>(d, "chkGIFUseProg")->isChecked());
             QVERIFY(Find<QCheckBox>(d, "chkGIFTrans")->isChecked());
             QCOMPARE(Find<TColorSwatch>(d, "pnlGIFTransCol")->Color(), TColor(0x00FF00));
             QCOMPARE(Find<TColorSwatch>(d, "pnlBackColor")->Color(), TColor(0x102030));
             QCOMPARE(Find<TColorSwatch>(d, "pnlMainColor")->Color(), TColor(0x405060));
         },
         same},
        {"quality 150 stops at the slider's end",
         [](TTranchelOptions& o) {
             // The slider ends at 100, so 150 shows as 100. OK then stores 100, while Cancel
             // leaves 150 in the options.
             o.JPGCompQty = 150;
             o.SaveAsType = 1;
         },
         [](QWidget& d) {
             QCOMPARE(Find<QSlider>(d, "tbCompression")->value(), 100);
             QCOMPARE(Find<QLabel>(d, "lblComp")->text(), QString("100"));
             QVERIFY(Find<QRadioButton>(d, "rbJPG")->isChecked());
         },
         [](Snapshot& o) { o.JPGCompQty = 100; }},
        {"indent 12 stops at the spin edit's end", [](TTranchelOptions& o) { o.Indent = 12; },
         [](QWidget& d) { QCOMPARE(Find<QSpinBox>(d, "sedtIndent")->value(), 8); },
         [](Snapshot& o) { o.Indent = 8; }},
        {"an empty separator", [](TTranchelOptions& o) { o.FileSep = ""; },
         [](QWidget& d) { QCOMPARE(Find<QLineEdit>(d, "edtFileSep")->text(), QString()); }, same},
        {"an image root with trailing slashes (kept: the same root is not touched)",
         [](TTranchelOptions& o) { o.ImageRoot = "a/b//\\"; },
         [](QWidget& d) { QCOMPARE(Find<QLineEdit>(d, "edtImageRoot")->text(), QString("a/b//\\")); }, same},
        {"a system colour in a swatch", [](TTranchelOptions& o) { o.BackColor = clBtnFace; },
         [](QWidget& d) { QCOMPARE(Find<TColorSwatch>(d, "pnlBackColor")->Color(), clBtnFace); }, same},
        {"numbering and format out of range leave the designed choice",
         [](TTranchelOptions& o) {
             // Neither value has a radio button. The first choice of each group stays checked, so
             // OK writes 0 for both, while Cancel keeps 7 and 9.
             o.FileNumType = 7;
             o.SaveAsType = 9;
         },
         [](QWidget& d) {
             QVERIFY(Find<QRadioButton>(d, "rgNumberTypeItem0")->isChecked());
             QVERIFY(Find<QRadioButton>(d, "rbBMP")->isChecked());
         },
         [](Snapshot& o) {
             o.FileNumType = 0;
             o.SaveAsType = 0;
         }},
    };
    for (const Row& row : rows) {
        for (bool ok : {true, false}) {
            // The old environment is destroyed before the next is built. Assigning directly would
            // construct the new one while the old one still existed, and settings from an earlier
            // row must not carry over.
            env.reset();
            env = std::make_unique<AppEnvironment>();
            row.set(*TranchelOptions);
            // Taken after the row's settings and before the dialog exists, so it holds the raw
            // loaded values. The row's correction is applied for OK alone.
            Snapshot expected = Snapshot::Of(*TranchelOptions);
            if (ok) row.afterOk(expected);
            TfrmPreferences dialog;
            dialog.show();
            row.checkControls(dialog);
            // A failed QCOMPARE or QVERIFY inside the lambda returns from the lambda, not from
            // this function. Without this check the loop would carry on, and the message would not
            // say which row failed.
            if (QTest::currentTestFailed()) QFAIL(row.what);
            QTest::mouseClick(Find<QPushButton>(dialog, ok ? "btnOK" : "btnCancel"), Qt::LeftButton);
            QCOMPARE(dialog.result(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
            QVERIFY2(Snapshot::Of(*TranchelOptions) == expected,
                     qPrintable(
                         QString("%1 (%2): %3")
                             .arg(row.what, ok ? "OK" : "Cancel", Describe(Snapshot::Of(*TranchelOptions)))));
        }
    }
}

// Checks that each format button stores its own number.
void PrefsTest::radioToValue() {
    const std::pair<const char*, int> cases[] = {{"rbGIF", 2}, {"rbJPG", 1}, {"rbBMP", 0}};
    for (const auto& [radio, value] : cases) {
        // Starts from a different format than the one to be clicked, so a click without effect
        // cannot pass. For rbBMP (0) it starts at 2, for the other two at 0.
        TranchelOptions->SaveAsType = value == 0 ? 2 : 0;
        TfrmPreferences dialog;
        dialog.show();
        QTest::mouseClick(Find<QRadioButton>(dialog, radio), Qt::LeftButton);
        QVERIFY(Find<QRadioButton>(dialog, radio)->isChecked());
        QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        QCOMPARE(int(TranchelOptions->SaveAsType), value);
    }
}

// The HTML controls follow the chkGenHTML box as it is clicked, with no need to press OK.
void PrefsTest::genHTMLEnablingRule() {
    TranchelOptions->GenHTML = false;
    TfrmPreferences dialog;
    dialog.show();
    // Brings up the page with the HTML controls, so that the mouse clicks below land on visible
    // widgets.
    Find<QTabWidget>(dialog, "pgMain")->setCurrentIndex(1);
    const char* dependent[] = {"sedtIndent", "edtImageRoot", "chkShowHTML", "chkDispLinks"};
    auto enabledCount = [&] {
        int n = 0;
        // Each enabled control adds 1, so the result runs from 0 to 4. Asking for exactly 0 or 4
        // means the four must switch together.
        for (const char* name : dependent)
            n += Find<QWidget>(dialog, name)->isEnabled();
        return n;
    };
    QCOMPARE(enabledCount(), 0);
    auto* gen = Find<QCheckBox>(dialog, "chkGenHTML");
    QTest::mouseClick(gen, Qt::LeftButton);
    QCOMPARE(enabledCount(), 4);
    // Clicking one of the dependent boxes must not affect the others: the count stays at 4.
    QTest::mouseClick(Find<QCheckBox>(dialog, "chkShowHTML"), Qt::LeftButton);
    QCOMPARE(enabledCount(), 4);
    QTest::mouseClick(gen, Qt::LeftButton);
    QCOMPARE(enabledCount(), 0);
    // The box itself must stay enabled, or the user could not turn HTML output on again.
    QVERIFY(gen->isEnabled());
}

// Checks that choosing a format shows its own panel and hides the other two.
void PrefsTest::onePanelPerFormat() {
    TranchelOptions->SaveAsType = 2;
    TfrmPreferences dialog;
    dialog.show();
    // Lists the visible panels by name. If two were showing, the text would be something like
    // "pnlBMP,pnlGIF" and match no expected name. isVisible also depends on the parents, so the
    // dialog must be shown with the first page in front.
    auto shown = [&] {
        QStringList names;
        for (const char* name : {"pnlBMP", "pnlJPG", "pnlGIF"})
            if (Find<QWidget>(dialog, name)->isVisible()) names << name;
        return names.join(",");
    };
    QCOMPARE(shown(), QString("pnlGIF"));
    // The dialog starts on GIF, so every click here is a real change, and both JPG and GIF are
    // also returned to after being left.
    const std::pair<const char*, const char*> cases[] = {
        {"rbJPG", "pnlJPG"}, {"rbBMP", "pnlBMP"}, {"rbGIF", "pnlGIF"}, {"rbJPG", "pnlJPG"}};
    for (const auto& [radio, panel] : cases) {
        QTest::mouseClick(Find<QRadioButton>(dialog, radio), Qt::LeftButton);
        QCOMPARE(shown(), QString(panel));
    }
}

// The label must follow the slider however its value changes: by keyboard or from code.
void PrefsTest::sliderShowsItsNumber() {
    TranchelOptions->SaveAsType = 1;
    TfrmPreferences dialog;
    dialog.show();
    auto* slider = Find<QSlider>(dialog, "tbCompression");
    auto* number = Find<QLabel>(dialog, "lblComp");
    QCOMPARE(number->text(), QString("90"));
    slider->setFocus();
    // One page step is 10, taking the default 90 down to 80.
    QTest::keyClick(slider, Qt::Key_PageDown);
    QCOMPARE(slider->value(), 80);
    QCOMPARE(number->text(), QString("80"));
    QTest::keyClick(slider, Qt::Key_End);
    QCOMPARE(number->text(), QString("100"));
    // No key or mouse is involved here, so this passes only if the label listens to the value
    // itself.
    slider->setValue(7);
    QCOMPARE(number->text(), QString("7"));
}

// The help context depends on the page in front, and the Help button and F1 must agree on it.
void PrefsTest::helpForThePageShowing() {
    TfrmPreferences dialog;
    dialog.show();
    auto* pages = Find<QTabWidget>(dialog, "pgMain");
    QCOMPARE(pages->currentWidget()->objectName(), QString("tsGeneral"));
    struct Case {
        int page;
        const char* focus; // where F1 is pressed
        const char* context;
    };
    const Case cases[] = {
        {0, "edtFileSep", "context:4"}, {1, "edtImageRoot", "context:5"}, {2, "btnBackColor", "context:6"}};
    TranchelOptions->GenHTML = true;
    // The dialog is already loaded, so the box is checked directly. That enables edtImageRoot,
    // where F1 is pressed on the second page.
    Find<QCheckBox>(dialog, "chkGenHTML")->setChecked(true);
    for (const Case& c : cases) {
        pages->setCurrentIndex(c.page);
        // Emptied each round so that the list holds just this page's two requests.
        env->help.calls.clear();
        QTest::mouseClick(Find<QPushButton>(dialog, "btnHelp"), Qt::LeftButton);
        QTest::keyClick(Find<QWidget>(dialog, c.focus), Qt::Key_F1);
        // One entry comes from the button and one from F1. On page 0 the list must be context:4
        // twice; a missing or doubled request fails as well.
        QCOMPARE(env->help.calls, (std::vector<std::string>{c.context, c.context}));
    }
    QVERIFY(dialog.isVisible()); // help leaves the dialog open
}

// Each colour can be changed by double clicking its swatch or by pressing the button beside it.
// The three start colours differ, so opening the dialog with another swatch's colour would be
// noticed.
void PrefsTest::swatchesOpenTheColourDialog() {
    TranchelOptions->BackColor = clBtnFace;
    TranchelOptions->MainColor = 0x010203;
    TranchelOptions->GIFTransColor = 0x0A0B0C;
    // GIF is chosen so that its panel, shown on page 0, is up for the third case.
    TranchelOptions->SaveAsType = 2;
    TfrmPreferences dialog;
    dialog.show();
    struct Case {
        const char* swatch;
        const char* button;
        TColor start;
        int page;
    };
    const Case cases[] = {{"pnlBackColor", "btnBackColor", clBtnFace, 2},
                          {"pnlMainColor", "btnMainColor", 0x010203, 2},
                          {"pnlGIFTransCol", "btnGIFTransCol", 0x0A0B0C, 0}};
    for (const Case& c : cases) {
        Find<QTabWidget>(dialog, "pgMain")->setCurrentIndex(c.page);
        auto* swatch = Find<TColorSwatch>(dialog, c.swatch);
        colors.started.clear();
        colors.answer.reset(); // cancelled: nothing changes
        QTest::mouseDClick(swatch, Qt::LeftButton);
        // The system colour clBtnFace must reach the dialog unchanged, not turned into an RGB
        // value first.
        QCOMPARE(colors.started, std::vector<TColor>{c.start});
        QCOMPARE(swatch->Color(), c.start);
        colors.answer = 0x00336699;
        QTest::mouseClick(Find<QPushButton>(dialog, c.button), Qt::LeftButton);
        // The second call starts with the original colour again, which shows that the cancelled
        // first call left nothing behind.
        QCOMPARE(colors.started, (std::vector<TColor>{c.start, c.start}));
        QCOMPARE(swatch->Color(), TColor(0x00336699));
        QCOMPARE(swatch->toolTip(), QString("Double click to change"));
    }
    // By now the swatch shows 0x336699 while the option still holds clBtnFace.
    QCOMPARE(TranchelOptions->BackColor, clBtnFace); // only OK stores
    QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    QCOMPARE(TranchelOptions->BackColor, TColor(0x00336699));
    QCOMPARE(TranchelOptions->MainColor, TColor(0x00336699));
    QCOMPARE(TranchelOptions->GIFTransColor, TColor(0x00336699));
}

// Trailing slashes are removed when OK stores the root, not while the user is still moving about
// the dialog.
void PrefsTest::typedImageRootSurvivesLeavingTheEdit() {
    TranchelOptions->GenHTML = true;
    TfrmPreferences dialog;
    dialog.show();
    // Focus changes reach widgets in the active window, so the dialog is activated and exposed
    // before the focus is moved.
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Find<QTabWidget>(dialog, "pgMain")->setCurrentIndex(1);
    auto* edit = Find<QLineEdit>(dialog, "edtImageRoot");
    edit->setFocus();
    // With the loaded root selected, the typed text replaces it instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, "pics/slices\\/");
    Find<QCheckBox>(dialog, "chkDispLinks")->setFocus(); // the focus leaves the edit
    Find<QTabWidget>(dialog, "pgMain")->setCurrentIndex(2);
    QCOMPARE(edit->text(), QString("pics/slices\\/"));
    QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    // The typed text ends in a backslash and a slash. Both are dropped, while the slash inside the
    // path stays.
    QCOMPARE(TranchelOptions->ImageRoot, std::string("pics/slices"));
}

// Edits controls on all pages and then leaves by Cancel in the first round and by Escape in the
// second. Both rounds compare with the same snapshot, so anything leaking from the first would
// fail too.
void PrefsTest::cancelAndEscChangeNothing() {
    TranchelOptions->GenHTML = true;
    const Snapshot before = Snapshot::Of(*TranchelOptions);
    for (bool esc : {false, true}) {
        // With an answer set, the three colour buttons below really change their swatches instead
        // of being cancelled.
        colors.answer = 0x000001;
        TfrmPreferences dialog;
        dialog.show();
        Find<QLineEdit>(dialog, "edtFileSep")->setText("#");
        Find<QRadioButton>(dialog, "rgNumberTypeItem1")->setChecked(true);
        Find<QCheckBox>(dialog, "chkMaxDocs")->setChecked(false);
        Find<QRadioButton>(dialog, "rbJPG")->setChecked(true);
        Find<QSlider>(dialog, "tbCompression")->setValue(10);
        Find<QCheckBox>(dialog, "chkProgDisp")->setChecked(true);
        Find<QCheckBox>(dialog, "chkGIFUseProg")->setChecked(true);
        Find<QCheckBox>(dialog, "chkGIFTrans")->setChecked(true);
        Find<QSpinBox>(dialog, "sedtIndent")->setValue(7);
        Find<QLineEdit>(dialog, "edtImageRoot")->setText("x");
        Find<QCheckBox>(dialog, "chkDispLinks")->setChecked(false);
        Find<QCheckBox>(dialog, "chkShowHTML")->setChecked(false);
        // Cleared after the dependent HTML controls have been altered, so those were changed while
        // still enabled.
        Find<QCheckBox>(dialog, "chkGenHTML")->setChecked(false);
        // click() works on a button that is not showing, so no page or format has to be brought up
        // first.
        for (const char* b : {"btnBackColor", "btnMainColor", "btnGIFTransCol"})
            Find<QPushButton>(dialog, b)->click();
        if (esc)
            QTest::keyClick(Find<QLineEdit>(dialog, "edtFileSep"), Qt::Key_Escape);
        else
            QTest::mouseClick(Find<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Rejected is also the result of a dialog that was never closed, so this check is what
        // proves that Cancel or Escape closed it.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(Snapshot::Of(*TranchelOptions), before);
    }
}

// Checks the return value of the modal entry point together with what it stored.
void PrefsTest::showPreferencesTellsWhetherOkWasPressed() {
    for (const char* button : {"btnOK", "btnCancel"}) {
        TranchelOptions->FileSep = "_";
        // ShowPreferences blocks in its own event loop until the dialog closes, so the clicks must
        // be queued beforehand. The timer fires inside that loop, when the dialog is the active
        // modal widget.
        QTimer::singleShot(0, [button] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) qFatal("no modal dialog");
            Find<QLineEdit>(*dialog, "edtFileSep")->setText("+");
            Find<QPushButton>(*dialog, button)->click();
        });
        const bool ok = ShowPreferences(nullptr);
        QCOMPARE(ok, QString(button) == "btnOK");
        // OK must store the "+" typed by the timer; Cancel must leave the "_" set at the top of
        // the round.
        QCOMPARE(TranchelOptions->FileSep, std::string(ok ? "+" : "_"));
    }
}

// With the machine's fonts, then with each font set: every text whole and inside the dialog, which is
// never smaller than designed.
void PrefsTest::layoutShowsEveryTextWhole() {
    UseFontSetOfThisRun();
    TranchelOptions->GenHTML = true;
    const QString shots = qEnvironmentVariable("GRIDLOOM_SCREENSHOTS");
    for (int format : {0, 1, 2}) {
        TranchelOptions->SaveAsType = uint8_t(format);
        TfrmPreferences dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QString("Preferences"));
        QVERIFY(dialog.width() >= 357 && dialog.height() >= 393);
        auto* pages = Find<QTabWidget>(dialog, "pgMain");
        QCOMPARE(pages->tabText(0) + "," + pages->tabText(1) + "," + pages->tabText(2),
                 QString("General,HTML,Colors"));
        for (int page = 0; page < pages->count(); ++page) {
            // The format affects the first page alone, so the other pages are measured just once,
            // with format 0. With three pages that makes 3 + 1 + 1 = 5 views.
            if (format != 0 && page != 0) continue;
            pages->setCurrentIndex(page);
            // Lets pending layout and paint events run, so the sizes read below belong to the page
            // now in front.
            QCoreApplication::processEvents();
            if (!shots.isEmpty())
                dialog.grab().save(QString("%1/prefs_%2_%3.png").arg(shots).arg(format).arg(page));
            // Hidden pages and panels are skipped. Check boxes, radio buttons and push buttons all
            // count as QAbstractButton, so with the labels these are the widgets measured.
            for (QWidget* w : dialog.findChildren<QWidget*>()) {
                if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)))
                    continue;
                // The hint is computed from the text in the current font, so a widget smaller than
                // it would cut the text off.
                const QSize need = w->minimumSizeHint();
                QVERIFY2(w->width() >= need.width() && w->height() >= need.height(),
                         qPrintable(QString("%1: %2 is %3x%4, needs %5x%6")
                                        .arg(FontSetName(), w->objectName())
                                        .arg(w->width())
                                        .arg(w->height())
                                        .arg(need.width())
                                        .arg(need.height())));
                // Widgets sit in nested parents, so the position is mapped to the dialog before
                // comparing. The whole rectangle must fit, not just its corner.
                QVERIFY2(dialog.rect().contains(QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size())),
                         qPrintable(w->objectName() + " lies outside the dialog"));
            }
        }
    }
    // The function is named by a string here, so renaming it means changing this text too. An
    // empty result means that no font set failed.
    const QString failures = RerunUnderFontSets("layoutShowsEveryTextWhole");
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

// Supplies main with a QApplication, which widgets need. The moc include must stay at the end
// because the Q_OBJECT class is defined in this source, not in a header.
QTEST_MAIN(PrefsTest)
#include "prefs_qtest.moc"
