// WMF is played by libwmf's GD device into a PNG; EMF becomes SVG through libemf2svg and is
// drawn with Qt SVG.
#include "monitor/metafile.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>
}

namespace metafile {
namespace {

constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
constexpr quint32 kEmrHeader = 1;
constexpr quint32 kEmfSignature = 0x464D4520;  // " EMF"
constexpr int kEmfSignatureAt = 40;
constexpr quint16 kWmfHeaderWords = 9;

quint32 LittleU32(const QByteArray& data, int at) {
    return qFromLittleEndian<quint32>(data.constData() + at);
}
quint16 LittleU16(const QByteArray& data, int at) {
    return qFromLittleEndian<quint16>(data.constData() + at);
}

bool IsEmf(const QByteArray& data) {
    return data.size() >= kEmfSignatureAt + 4 && LittleU32(data, 0) == kEmrHeader &&
           LittleU32(data, kEmfSignatureAt) == kEmfSignature;
}

bool IsWmf(const QByteArray& data) {
    if (data.size() >= 4 && LittleU32(data, 0) == kPlaceableKey) return true;
    // A metafile without the placeable header: memory (1) or disk (2) type, 9-word header.
    return data.size() >= 18 && (LittleU16(data, 0) == 1 || LittleU16(data, 0) == 2) &&
           LittleU16(data, 2) == kWmfHeaderWords;
}

struct WmfApi {
    ~WmfApi() {
        if (api) wmf_api_destroy(api);
    }
    wmfAPI* api = nullptr;
};

QImage RenderWmf(const QByteArray& data, QSize size) {
    WmfApi wmf;
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    // Damaged records of no consequence are skipped rather than failing the whole map.
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL;
    if (wmf_api_create(&wmf.api, flags, &options) != wmf_E_None) return {};
    wmf_gd_t* device = WMF_GD_GetData(wmf.api);
    if (!(device->flags & WMF_GD_SUPPORTS_PNG)) return {};
    // libwmf only reads the buffer, though its signature does not say so.
    QByteArray copy = data;
    if (wmf_mem_open(wmf.api, reinterpret_cast<unsigned char*>(copy.data()),
                     static_cast<long>(copy.size())) != wmf_E_None)
        return {};
    wmfD_Rect frame;
    if (wmf_scan(wmf.api, 0, &frame) != wmf_E_None) return {};
    if (!(frame.BR.x > frame.TL.x) || !(frame.BR.y > frame.TL.y)) return {};

    // The PNG goes to a memory stream: the GD device hands no other output back whole.
    char* png = nullptr;
    size_t png_length = 0;
    FILE* stream = open_memstream(&png, &png_length);
    if (!stream) return {};
    device->type = wmf_gd_png;
    device->flags |= WMF_GD_OUTPUT_FILE;
    device->file = stream;
    device->bbox = frame;
    device->width = static_cast<unsigned>(size.width());
    device->height = static_cast<unsigned>(size.height());
    const bool played = wmf_play(wmf.api, 0, &frame) == wmf_E_None;
    const bool closed = std::fclose(stream) == 0;
    const std::unique_ptr<char, decltype(&std::free)> owned(png, &std::free);
    QImage picture;
    if (!played || !closed ||
        !picture.loadFromData(reinterpret_cast<const uchar*>(png), static_cast<int>(png_length),
                              "PNG"))
        return {};
    return picture.size() == size ? picture.convertToFormat(QImage::Format_RGB32) : QImage();
}

QImage RenderEmf(const QByteArray& data, QSize size) {
    QByteArray copy = data;  // the converter takes a writable buffer
    generatorOptions options{};
    char nameSpace[] = "";
    options.nameSpace = nameSpace;
    options.svgDelimiter = true;
    options.emfplus = true;
    options.imgWidth = size.width();
    options.imgHeight = size.height();
    char* svg = nullptr;
    size_t svg_length = 0;
    const int converted =
        emf2svg(copy.data(), static_cast<size_t>(copy.size()), &svg, &svg_length, &options);
    const std::unique_ptr<char, decltype(&std::free)> owned(svg, &std::free);
    if (!converted || !svg) return {};

    QSvgRenderer renderer(QByteArray(svg, static_cast<qsizetype>(svg_length)));
    if (!renderer.isValid()) return {};
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return picture;
}

}  // namespace

bool IsMetafile(const QByteArray& data) {
    return IsEmf(data) || IsWmf(data);
}

QImage Render(const QByteArray& data, QSize size) {
    if (size.isEmpty()) return {};
    if (IsEmf(data)) return RenderEmf(data, size);
    if (IsWmf(data)) return RenderWmf(data, size);
    return {};
}

}  // namespace metafile
