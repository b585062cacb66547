/*
 * Draws the caller's picture buffer at the window's top-left corner and saves it as a BMP file.
 * The window holds only a reference, so the buffer must outlive it, and a new fetch changes what
 * the next paint shows. After a fetch the caller runs ChangeDimension for the size and then
 * requests a repaint. Painting goes through PictureImage, while saving reads the buffer directly.
 */
#include "cdlgimageview.h"

#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QPushButton>

namespace {

// Dialog units of the dialog's font in pixels, as the main dialog counts them.
int X(double du) {
    return static_cast<int>(du * 1.5 + 0.5);
}
int Y(double du) {
    return static_cast<int>(du * 1.625 + 0.5);
}

constexpr int kExtraWidth = 15;
constexpr int kExtraHeight = 75;
constexpr int kButtonGap = 40;

}  // namespace

CDlgImageView::CDlgImageView(const vmset::ImageBuffer& image, QWidget* parent)
    : QDialog(parent), image_(image) {
    setWindowTitle("View Image");
    resize(X(226), Y(182));
    save_ = new QPushButton("Save To File", this);
    save_->setAutoDefault(false);
    save_->setGeometry(X(80), Y(155), X(66), Y(14));
    connect(save_, &QPushButton::clicked, this, &CDlgImageView::OnSaveToFile);
}

QImage CDlgImageView::PictureImage() const {
    const int type = image_.gImageType;
    // A type outside 1 to kImageTypes - 1 counts as no picture and never indexes the descriptor
    // table.
    if (type < 1 || type >= vmset::kImageTypes) return {};
    const vmset::BitmapDescriptor& d = vmset::gBitmapDescriptor[type];
    // Grey values, or blue, green and red bytes; rows top first without padding.
    const QImage view(reinterpret_cast<const uchar*>(image_.gImageData.constData()), d.width,
                      d.height, d.width * d.bits / 8,
                      d.bits == 8 ? QImage::Format_Grayscale8 : QImage::Format_BGR888);
    // The view only wraps the buffer's bytes; the deep copy lets the result survive a later change
    // to them.
    return view.copy();
}

void CDlgImageView::ChangeDimension() {
    const int type = image_.gImageType;
    if (type < 1 || type >= vmset::kImageTypes) return;
    const vmset::BitmapDescriptor& d = vmset::gBitmapDescriptor[type];
    // The top-left corner stays where it is.
    resize(d.width + kExtraWidth, d.height + kExtraHeight);
    // The button is 23 pixels high, so its top lies 75 - 23 - 40 = 12 pixels under the picture.
    save_->move((width() - save_->width()) / 2, height() - save_->height() - kButtonGap);
}

void CDlgImageView::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    const QImage picture = PictureImage();
    if (picture.isNull()) return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture);
}

void CDlgImageView::OnSaveToFile() {
    const QString proposed = QString::asprintf("image-%04d.bmp", save_counter_);
    // The counter moves on even when the technician cancels.
    ++save_counter_;
    QString path;
    if (pick_save_path) {
        path = pick_save_path(proposed);
    } else {
        QFileDialog dialog(this, QString(), proposed, "Image Files (*.bmp);;All Files (*.*)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix("bmp");
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    }
    // The type is read after the dialog, which runs events meanwhile, so it is the current one.
    const int type = image_.gImageType;
    if (path.isEmpty() || type < 1 || type >= vmset::kImageTypes) return;
    vmset::fp_bmp_save(path, vmset::MakeFpBitmap(vmset::gBitmapDescriptor[type]), image_.Picture());
}
