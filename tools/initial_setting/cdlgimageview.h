// CDlgImageView: the "View Image" window that shows the last fetched picture at its own size
// and saves it as a BMP file.
#pragma once

#include <QDialog>
#include <functional>

#include "image_fetch.h"

class QPushButton;

class CDlgImageView : public QDialog {
    Q_OBJECT
  public:
    explicit CDlgImageView(const vmset::ImageBuffer& image, QWidget* parent = nullptr);

    // Fits the window to the current picture and centres "Save To File" under it.
    void ChangeDimension();
    // The picture as drawn; null when there is none.
    QImage PictureImage() const;
    QPushButton* SaveButton() const { return save_; }

    // Tests answer the save dialog here (the proposed name in, the path or empty out); empty:
    // the real dialog.
    std::function<QString(const QString& proposed)> pick_save_path;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void OnSaveToFile();

    const vmset::ImageBuffer& image_;
    QPushButton* save_ = nullptr;
    int save_counter_ = 0;
};
