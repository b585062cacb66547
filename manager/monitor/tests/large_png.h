// A picture map as large as Qt decodes (its allocation limit is 128 MB): 6000 x 5000 pixels,
// striped so that it does not compress to nothing.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace monitortest {

inline QByteArray LargePng() {
    QImage image(6000, 5000, QImage::Format_RGB32);
    image.fill(QColor(230, 230, 210));
    for (int y = 0; y < image.height(); y += 50)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace monitortest
