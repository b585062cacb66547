// WMF is played by libwmf's GD device into pixels; EMF becomes SVG through libemf2svg and is
// drawn with Qt SVG. All of it runs only in the child, which hands back pixels that the program
// checks before it uses them: however costly a file is to draw, the program pays for its
// pixels alone. The child is the program's own file started afresh (not a fork): a fork's
// shared pages would make every page the window writes while the child runs a copy.
#include "monitor/metafile.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bounded_child.h"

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
// A file that takes longer to draw is no map.
constexpr int kRenderTimeMs = 3000;
constexpr char kPixels = 'P';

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

// The record structure both libraries trust without checking: every record inside the file,
// and the end record before the file ends. A file that fails is refused before any parsing.
bool EmfRecordsFit(const QByteArray& data) {
    constexpr int kHeaderMin = 88;
    constexpr quint32 kEmrEof = 14;
    const quint32 header = LittleU32(data, 4);
    if (data.size() < kHeaderMin || header < kHeaderMin || header % 4 ||
        header > static_cast<quint32>(data.size()))
        return false;
    const quint32 bytes = LittleU32(data, 48);
    if (bytes < header || bytes > static_cast<quint32>(data.size())) return false;
    const quint32 description = LittleU32(data, 60), description_at = LittleU32(data, 64);
    if (description > 0 && (description_at < kHeaderMin || description_at > header ||
                            description > (header - description_at) / 2))
        return false;
    for (quint32 at = header; bytes - at >= 8;) {
        const quint32 type = LittleU32(data, static_cast<int>(at));
        const quint32 size = LittleU32(data, static_cast<int>(at) + 4);
        if (size < 8 || size % 4 || size > bytes - at) return false;
        if (type == kEmrEof) return true;
        at += size;
    }
    return false;
}

bool WmfRecordsFit(const QByteArray& data) {
    constexpr int kPlaceableBytes = 22;
    constexpr int kHeaderBytes = kWmfHeaderWords * 2;
    const int start = LittleU32(data, 0) == kPlaceableKey ? kPlaceableBytes : 0;
    if (data.size() < start + kHeaderBytes || LittleU16(data, start + 2) != kWmfHeaderWords)
        return false;
    const qsizetype end = data.size();
    for (qsizetype at = start + kHeaderBytes; end - at >= 6;) {
        const quint32 words = LittleU32(data, static_cast<int>(at));
        if (words < 3 || words > static_cast<quint32>((end - at) / 2)) return false;
        if (LittleU16(data, static_cast<int>(at) + 4) == 0) return true;  // META_EOF
        at += static_cast<qsizetype>(words) * 2;
    }
    return false;
}

// --- The child's side, in a process of its own before the program's main.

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

// Writes kPixels, the width and height (32 bits each) and the pixels as 0x00RRGGBB words.
bool WritePixels(int fd, const void* pixels, QSize size) {
    const quint32 head[2] = {static_cast<quint32>(size.width()),
                             static_cast<quint32>(size.height())};
    return platform::WriteAll(fd, &kPixels, 1) && platform::WriteAll(fd, head, sizeof head) &&
           platform::WriteAll(
               fd, pixels,
               static_cast<size_t>(size.width()) * static_cast<size_t>(size.height()) * 4);
}

bool WmfToPixels(const QByteArray& data, QSize size, int fd) {
    wmfAPI* api = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    // Damaged records of no consequence are skipped rather than failing the whole map.
    if (wmf_api_create(&api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL, &options) != wmf_E_None)
        return false;
    // The child's own copy: libwmf takes a writable buffer.
    std::vector<unsigned char> copy(data.begin(), data.end());
    if (wmf_mem_open(api, copy.data(), static_cast<long>(copy.size())) != wmf_E_None) return false;
    wmfD_Rect frame;
    if (wmf_scan(api, 0, &frame) != wmf_E_None) return false;
    if (!(frame.BR.x > frame.TL.x) || !(frame.BR.y > frame.TL.y)) return false;
    ThinPens pens;
    pens.pixel_x = (frame.BR.x - frame.TL.x) / size.width();
    pens.pixel_y = (frame.BR.y - frame.TL.y) / size.height();
    UseThinPens(api, pens);
    wmf_gd_t* device = WMF_GD_GetData(api);
    device->type = wmf_gd_image;
    device->bbox = frame;
    device->width = static_cast<unsigned>(size.width());
    device->height = static_cast<unsigned>(size.height());
    if (wmf_play(api, 0, &frame) != wmf_E_None || !device->gd_image) return false;
    const int* pixels = wmf_gd_image_pixels(device->gd_image);
    return pixels && WritePixels(fd, pixels, size);
}

void NoMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

bool EmfToPixels(const QByteArray& data, QSize size, int fd) {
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
    if (!emf2svg(copy.data(), copy.size(), &svg, &svg_length, &options) || !svg) return false;
    // Qt's complaints about a file's SVG go nowhere; its text needs the fonts of an
    // application, one without a screen (left to the exit).
    qInstallMessageHandler(NoMessages);
    static int argc = 3;
    static char name[] = "portora-map", platform[] = "-platform", offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    new QGuiApplication(argc, argv);
    auto* renderer = new QSvgRenderer(
        QByteArray::fromRawData(svg, static_cast<qsizetype>(svg_length)));  // left to the exit
    if (!renderer->isValid()) return false;
    renderer->setAspectRatioMode(Qt::IgnoreAspectRatio);
    QImage picture(size, QImage::Format_RGB32);
    if (picture.isNull()) return false;
    picture.fill(Qt::white);
    QPainter painter(&picture);
    renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return WritePixels(fd, picture.constBits(), size);
}

// The child's input: the box's width and height (32 bits each), then the file.
bool DrawInChild(const std::string& input, int fd) {
    quint32 box[2] = {};
    if (input.size() < sizeof box) return false;
    std::memcpy(box, input.data(), sizeof box);
    const QSize size(static_cast<int>(box[0]), static_cast<int>(box[1]));
    const QByteArray data = QByteArray::fromRawData(
        input.data() + sizeof box, static_cast<qsizetype>(input.size() - sizeof box));
    if (!Refusal(data, size).isEmpty()) return false;
    return IsEmf(data) ? EmfToPixels(data, size, fd) : WmfToPixels(data, size, fd);
}

__attribute__((constructor)) void DrawIfChild() {
    platform::RunIfSpawned("map", DrawInChild);
}

// --- The program's side: the answer is checked as any other input.

QImage FromPixels(const std::string& reply, QSize size) {
    const size_t count = static_cast<size_t>(size.width()) * static_cast<size_t>(size.height());
    quint32 head[2] = {};
    if (reply.size() != 1 + sizeof head + count * 4) return {};
    std::memcpy(head, reply.data() + 1, sizeof head);
    if (head[0] != static_cast<quint32>(size.width()) ||
        head[1] != static_cast<quint32>(size.height()))
        return {};
    QImage picture(size, QImage::Format_RGB32);
    const char* from = reply.data() + 1 + sizeof head;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        std::memcpy(line, from + static_cast<size_t>(y) * size.width() * 4,
                    static_cast<size_t>(size.width()) * 4);
        // GD keeps a transparency in the top byte; the map has none.
        for (int x = 0; x < size.width(); ++x) line[x] |= 0xFF000000u;
    }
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

QImage Render(const QByteArray& data, QSize size, QString* why) {
    auto fail = [why](const QString& reason) {
        if (why) *why = reason;
        return QImage();
    };
    if (const QString refused = Refusal(data, size); !refused.isEmpty()) return fail(refused);
    platform::ChildLimits limits;
    limits.time_ms = kRenderTimeMs;
    limits.quiet = true;  // libwmf reports every damaged record on the error output
    const size_t pixel_bytes =
        1 + 8 + static_cast<size_t>(size.width()) * static_cast<size_t>(size.height()) * 4;
    limits.reply_bytes = pixel_bytes;
    // The child's memory beyond its start and input: the pixels drawn into and room to parse.
    limits.memory_bytes = static_cast<int64_t>(pixel_bytes) * 2 + (256LL << 20);
    const quint32 box[2] = {static_cast<quint32>(size.width()),
                            static_cast<quint32>(size.height())};
    const platform::ChildReply reply =
        platform::SpawnChild("map",
                             {std::string_view(reinterpret_cast<const char*>(box), sizeof box),
                              std::string_view(data.constData(), static_cast<size_t>(data.size()))},
                             limits)
            .Wait();
    if (reply.end != platform::ChildReply::Done)
        return fail(QString::fromLatin1(platform::ChildEndText(reply.end)));
    QImage picture;
    if (!reply.bytes.empty() && reply.bytes[0] == kPixels) picture = FromPixels(reply.bytes, size);
    if (picture.isNull())
        return fail(IsEmf(data) ? QStringLiteral("the EMF reader gave no picture")
                                : QStringLiteral("the WMF reader gave no picture"));
    return picture;
}

}  // namespace metafile
