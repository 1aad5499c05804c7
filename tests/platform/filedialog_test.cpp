// The real file dialog: the filter entries read as the program writes them, and the chosen entry is
// remembered for the next use.
#include "platform/ui/FileDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the dialog, noting the entries of its file-type box, choosing entry `pick` and a file name.
struct DialogDriver {
    QStringList shown;
    int current = -1;
    void Arm(int pick, const QString& file) {
        QTimer::singleShot(0, [this, pick, file] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            auto* types = dlg->findChild<QComboBox*>("fileTypeCombo");
            ASSERT_NE(types, nullptr);
            for (int i = 0; i < types->count(); ++i)
                shown << types->itemText(i);
            current = types->currentIndex();
            types->setCurrentIndex(pick);
            emit types->activated(pick);
            dlg->selectFile(file);
            QMetaObject::invokeMethod(dlg, "accept");
        });
    }
};

} // namespace

TEST(QtFileDialog, FilterEntriesShowTheirOwnTextsAndKeepTheChoice) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TFileDialogRequest request;
    request.Filter = "Gridloom Documents (*.lmd)|*.lmd|All (*.jpg;*.bmp)|*.jpg;*.bmp|Prefix For Image Files|";
    request.FilterIndex = 2;
    DialogDriver driver;
    driver.Arm(2, dir.filePath("out"));
    std::string file;
    ASSERT_TRUE(FileDialogs().SaveFile(request, file));
    EXPECT_EQ(driver.shown.join(" | ").toStdString(),
              "Gridloom Documents (*.lmd) | All (*.jpg;*.bmp) | Prefix For Image Files");
    EXPECT_EQ(driver.current, 1);
    EXPECT_EQ(request.FilterIndex, 3);
    EXPECT_EQ(file, dir.filePath("out").toStdString());
}
