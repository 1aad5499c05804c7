#include "app/PictureDialog.h"

#include "app/PreviewAnimation.h"
#include "platform/Application.h"
#include "platform/Picture.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

namespace {

constexpr int PreviewSize = 180;

void ShowPreview(QLabel& label, TPreviewAnimation& animation, const QString& path) {
    animation.Stop();
    label.setPixmap(QPixmap());
    label.setText("(None)");
    label.setToolTip(QString());
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    try {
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
    if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
        dlg.selectNameFilter(filters[request.FilterIndex - 1]);
    auto* preview = new QLabel(&dlg);
    preview->setObjectName("PicturePreview");
    preview->setAlignment(Qt::AlignCenter);
    preview->setMinimumSize(PreviewSize + 8, PreviewSize + 8);
    preview->setFrameShape(QFrame::StyledPanel);
    if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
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
