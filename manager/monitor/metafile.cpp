// WMF is played by libwmf's GD device into pixels; EMF becomes SVG through libemf2svg and is
// drawn with Qt SVG. Only the map drawing child draws; the program checks the record structure
// before any child is started.
#include "monitor/metafile.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/ipa.h>
}

namespace metafile {
namespace {

constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
constexpr quint32 kEmrHeader = 1;
constexpr quint32 kEmfSignature = 0x464D4520;  // " EMF"
constexpr int kEmfSignatureAt = 40;
static_assert(kSignatureBytes == kEmfSignatureAt + 4);
constexpr quint16 kWmfHeaderWords = 9;

// Positions are of the file's size type: a map file may be larger than an int counts.
quint32 LittleU32(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<quint32>(data.constData() + at);
}
quint16 LittleU16(const QByteArray& data, qsizetype at) {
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

// The record structure both libraries trust without checking: every record inside the file,
// and the end record before the file ends. A file that fails is refused before any parsing.
bool EmfRecordsFit(const QByteArray& data) {
    constexpr qsizetype kHeaderMin = 88;
    constexpr quint32 kEmrEof = 14;
    const qsizetype end = data.size();
    if (end < kHeaderMin) return false;
    const quint32 header = LittleU32(data, 4);
    if (header < kHeaderMin || header % 4 || header > end) return false;
    const quint32 bytes = LittleU32(data, 48);
    if (bytes < header || bytes > end) return false;
    const quint32 description = LittleU32(data, 60), description_at = LittleU32(data, 64);
    if (description > 0 && (description_at < kHeaderMin || description_at > header ||
                            description > (header - description_at) / 2))
        return false;
    for (qsizetype at = header; bytes - at >= 8;) {
        const quint32 type = LittleU32(data, at);
        const quint32 size = LittleU32(data, at + 4);
        if (size < 8 || size % 4 || size > bytes - at) return false;
        if (type == kEmrEof) return true;
        at += size;
    }
    return false;
}

bool WmfRecordsFit(const QByteArray& data) {
    constexpr qsizetype kPlaceableBytes = 22;
    constexpr qsizetype kHeaderBytes = kWmfHeaderWords * 2;
    const qsizetype end = data.size();
    const qsizetype start = LittleU32(data, 0) == kPlaceableKey ? kPlaceableBytes : 0;
    if (end < start + kHeaderBytes || LittleU16(data, start + 2) != kWmfHeaderWords) return false;
    for (qsizetype at = start + kHeaderBytes; end - at >= 6;) {
        const quint32 words = LittleU32(data, at);
        if (words < 3 || words > (end - at) / 2) return false;
        if (LittleU16(data, at + 4) == 0) return true;  // META_EOF
        at += qsizetype{words} * 2;
    }
    return false;
}

// --- The child's side.

// libwmf widens every pen with the picture's stretch, so a hairline drawn on a large box came
// out many pixels wide. A pen no wider than one logical unit (widths 0 and 1) is drawn one
// pixel wide, as it is meant to be; wider pens keep their stretched width.
struct ThinPens {
    wmfFunctionReference original;
    double pixel_x = 0;  // one output pixel in libwmf's units
    double pixel_y = 0;
};
ThinPens* thin_pens = nullptr;  // the child's own, set once before the play

template <typename Shape, void (*wmfFunctionReference::*Draw)(wmfAPI*, Shape*)>
void WithThinPen(wmfAPI* api, Shape* shape) {
    wmfPen* pen = shape->dc ? shape->dc->pen : nullptr;
    if (!pen) return (thin_pens->original.*Draw)(api, shape);
    const double width = pen->width, height = pen->height;
    if (width <= std::abs(shape->dc->pixel_width) * 1.0001) pen->width = thin_pens->pixel_x;
    if (height <= std::abs(shape->dc->pixel_height) * 1.0001) pen->height = thin_pens->pixel_y;
    (thin_pens->original.*Draw)(api, shape);
    pen->width = width;
    pen->height = height;
}

void UseThinPens(wmfAPI* api, ThinPens& pens) {
    auto* table = static_cast<wmfFunctionReference*>(api->function_reference);
    pens.original = *table;
    thin_pens = &pens;
    using F = wmfFunctionReference;
    table->draw_pie = WithThinPen<wmfDrawArc_t, &F::draw_pie>;
    table->draw_chord = WithThinPen<wmfDrawArc_t, &F::draw_chord>;
    table->draw_arc = WithThinPen<wmfDrawArc_t, &F::draw_arc>;
    table->draw_ellipse = WithThinPen<wmfDrawArc_t, &F::draw_ellipse>;
    table->draw_line = WithThinPen<wmfDrawLine_t, &F::draw_line>;
    table->poly_line = WithThinPen<wmfPolyLine_t, &F::poly_line>;
    table->draw_polygon = WithThinPen<wmfPolyLine_t, &F::draw_polygon>;
    table->draw_polypolygon = WithThinPen<wmfPolyPoly_t, &F::draw_polypolygon>;
    table->draw_rectangle = WithThinPen<wmfDrawRectangle_t, &F::draw_rectangle>;
}

QImage WmfToImage(const QByteArray& data, QSize size) {
    wmfAPI* api = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    // Damaged records of no consequence are skipped rather than failing the whole map.
    if (wmf_api_create(&api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL, &options) != wmf_E_None)
        return {};
    // The child's own copy: libwmf takes a writable buffer.
    std::vector<unsigned char> copy(data.begin(), data.end());
    if (wmf_mem_open(api, copy.data(), static_cast<long>(copy.size())) != wmf_E_None) return {};
    wmfD_Rect frame;
    if (wmf_scan(api, 0, &frame) != wmf_E_None) return {};
    if (!(frame.BR.x > frame.TL.x) || !(frame.BR.y > frame.TL.y)) return {};
    ThinPens pens;
    pens.pixel_x = (frame.BR.x - frame.TL.x) / size.width();
    pens.pixel_y = (frame.BR.y - frame.TL.y) / size.height();
    UseThinPens(api, pens);
    wmf_gd_t* device = WMF_GD_GetData(api);
    device->type = wmf_gd_image;
    device->bbox = frame;
    device->width = static_cast<unsigned>(size.width());
    device->height = static_cast<unsigned>(size.height());
    if (wmf_play(api, 0, &frame) != wmf_E_None || !device->gd_image) return {};
    const int* pixels = wmf_gd_image_pixels(device->gd_image);
    if (!pixels) return {};
    QImage picture(size, QImage::Format_RGB32);
    if (picture.isNull()) return {};
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const int* from = pixels + static_cast<size_t>(y) * static_cast<size_t>(size.width());
        // GD keeps a transparency in the top byte; the map has none.
        for (int x = 0; x < size.width(); ++x) line[x] = static_cast<QRgb>(from[x]) | 0xFF000000u;
    }
    return picture;
}

QImage EmfToImage(const QByteArray& data, QSize size) {
    std::vector<char> copy(data.begin(), data.end());  // the converter takes a writable buffer
    generatorOptions options{};
    char nameSpace[] = "";
    options.nameSpace = nameSpace;
    options.svgDelimiter = true;
    options.emfplus = true;
    options.imgWidth = size.width();
    options.imgHeight = size.height();
    char* svg = nullptr;
    size_t svg_length = 0;
    if (!emf2svg(copy.data(), copy.size(), &svg, &svg_length, &options) || !svg) return {};
    auto* renderer = new QSvgRenderer(
        QByteArray::fromRawData(svg, static_cast<qsizetype>(svg_length)));  // left to the exit
    if (!renderer->isValid()) return {};
    renderer->setAspectRatioMode(Qt::IgnoreAspectRatio);
    QImage picture(size, QImage::Format_RGB32);
    if (picture.isNull()) return {};
    picture.fill(Qt::white);
    QPainter painter(&picture);
    renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return picture;
}

}  // namespace

bool IsMetafile(const QByteArray& data) {
    return IsEmf(data) || IsWmf(data);
}

QString Refusal(const QByteArray& data, QSize size) {
    if (size.isEmpty()) return QStringLiteral("no room to draw the map");
    const bool emf = IsEmf(data);
    if (!emf && !IsWmf(data)) return QStringLiteral("not a metafile");
    if (!(emf ? EmfRecordsFit(data) : WmfRecordsFit(data)))
        return QStringLiteral("its records run past the end of the file");
    return {};
}

QImage Draw(const QByteArray& data, QSize size) {
    if (!Refusal(data, size).isEmpty()) return {};
    return IsEmf(data) ? EmfToImage(data, size) : WmfToImage(data, size);
}

}  // namespace metafile
