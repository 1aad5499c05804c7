/*
 * Runs the picture open dialog with a preview label beside the file list, and hands open requests
 * with another filter to the wrapped service. Each change of the current file goes through
 * ShowPreview, which fills the label with text, a still image or a running animation.
 * FitColumnsWhenRead widens the detail columns, and the dialog with them, each time a folder has
 * been read. Cancelling leaves both the request and the list of files as they were.
 */
#include "app/PictureDialog.h"

#include "app/PreviewAnimation.h"
#include "platform/formats/Picture.h"
#include "platform/ui/Application.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>
#include <climits>

namespace {

constexpr int PreviewSize = 180;

// The label holds either text or a pixmap, so setting one drops the other. "(None)" stays for an
// empty path, a folder or a graphic without area; a std::exception while loading or drawing gives
// "(No preview)".
void ShowPreview(QLabel& label, TPreviewAnimation& animation, const QString& path) {
    animation.Stop();
    label.setPixmap(QPixmap());
    label.setText("(None)");
    label.setToolTip(QString());
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    try {
        // Show takes the picture over only when it returns true. After false it is still owned
        // here, so graphic stays valid for the still image.
        auto picture = std::make_unique<TPicture>();
        picture->LoadFromFile(path.toLocal8Bit().toStdString());
        TGraphic* graphic = picture->Graphic();
        if (!graphic || graphic->Width() < 1 || graphic->Height() < 1) return;
        label.setToolTip(QString("%1 x %2").arg(graphic->Width()).arg(graphic->Height()));
        // Animated GIFs play in the preview until the selection changes or the dialog closes.
        if (animation.Show(picture)) return;
        label.setPixmap(QPixmap::fromImage(PreviewImage(*graphic, PreviewSize)));
    } catch (const std::exception&) {
        label.setText("(No preview)");
    }
}

// Whenever the folder shown has been read: every column of the detail view after the name at least
// as wide as its texts, and the dialog wide enough (within the screen) to show all columns, the side
// bar keeping its width.
void FitColumnsWhenRead(QFileDialog& dlg) {
    auto* view = dlg.findChild<QTreeView*>("treeView");
    auto* model = dlg.findChild<QFileSystemModel*>();
    if (!view || !model) return;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [&dlg, view] {
        QHeaderView* header = view->header();
        int total = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column)) continue;
            if (column > 0) {
                // sizeHintForColumn is protected in QTreeView but public in its base, hence the
                // cast; the call is virtual and still reaches the tree view's version.
                const int need = std::max(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column),
                                          header->sectionSizeHint(column));
                if (header->sectionSize(column) < need) header->resizeSection(column, need);
            }
            total += header->sectionSize(column);
        }
        const QRect screen = dlg.screen() ? dlg.screen()->availableGeometry() : QRect();
        const int room =
            screen.isValid() ? screen.width() - (dlg.frameGeometry().width() - dlg.width()) : INT_MAX;
        // With columns of 700 in a viewport of 500, a dialog of 800 and room for 1904, extra is
        // min(200, 1104) = 200: the dialog grows to 1000 and moves 100 left.
        const int extra = std::min(total - view->viewport()->width(), room - dlg.width());
        if (extra <= 0) return;
        auto* splitter = dlg.findChild<QSplitter*>("splitter");
        // Read before the resize, which makes the splitter share out the new width itself;
        // afterwards the second pane is given all of it.
        const QList<int> panes = splitter ? splitter->sizes() : QList<int>();
        // Grown on both sides, so a centred dialog stays centred; kept on the screen.
        dlg.resize(dlg.width() + extra, dlg.height());
        dlg.move(dlg.pos() - QPoint(extra / 2, 0));
        if (panes.size() == 2) splitter->setSizes({panes[0], panes[1] + extra});
        if (screen.isValid()) {
            const QRect outer = dlg.frameGeometry();
            const int dx = outer.right() > screen.right() ? screen.right() - outer.right()
                                                          : std::max(0, screen.left() - outer.left());
            if (dx) dlg.move(dlg.pos() + QPoint(dx, 0));
        }
    });
}

} // namespace

bool TPreviewFileDialogs::OpenFiles(TFileDialogRequest& request, std::vector<std::string>& files) {
    if (request.Filter != OpenPictureFilter) return base_.OpenFiles(request, files);
    QFileDialog dlg(DialogParent());
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    const QStringList filters = ToQtFilters(request.Filter);
    dlg.setOption(QFileDialog::HideNameFilterDetails);
    dlg.setNameFilters(filters);
    // FilterIndex counts from 1: index 2 selects filters[1], and a choice at position 1 is stored
    // as 2 again below.
    if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
        dlg.selectNameFilter(filters[request.FilterIndex - 1]);
    auto* preview = new QLabel(&dlg);
    preview->setObjectName("PicturePreview");
    preview->setAlignment(Qt::AlignCenter);
    preview->setMinimumSize(PreviewSize + 8, PreviewSize + 8);
    preview->setFrameShape(QFrame::StyledPanel);
    if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    FitColumnsWhenRead(dlg);
    // Declared after dlg, so it is destroyed first, while the label it draws on still exists.
    TPreviewAnimation animation(*preview, PreviewSize);
    const QMetaObject::Connection changed = QObject::connect(
        &dlg, &QFileDialog::currentChanged, preview,
        [preview, &animation](const QString& path) { ShowPreview(*preview, animation, path); });
    ShowPreview(*preview, animation, {});
    const int shown = dlg.exec();
    QObject::disconnect(changed);
    animation.Stop();
    if (shown != QDialog::Accepted) return false;
    const int chosen = ChosenFilter(filters, dlg.selectedNameFilter());
    if (chosen >= 0) request.FilterIndex = chosen + 1;
    files.clear();
    for (const QString& f : dlg.selectedFiles())
        files.push_back(f.toLocal8Bit().toStdString());
    request.FileName = files.empty() ? std::string() : files.front();
    return !files.empty();
}
