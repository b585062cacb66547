// The child is the program's own file started afresh (not a fork): a fork's shared pages would
// make every page the window writes while the child runs a copy. It hands back pixels, or the
// reader's complaint, which the program checks as any other input.
#include "monitor/map_drawing.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <string>

#include "monitor/metafile.h"
#include "platform/bounded_child.h"

namespace map_drawing {
namespace {

constexpr char kRole[] = "map";
constexpr char kPixels = 'P';
constexpr char kComplaint = 'E';
constexpr size_t kComplaintBytes = 4096;
// Room to parse a metafile, and to decode a picture as large as Qt's allocation limit lets
// (128 MB of pixels) and scale it.
constexpr int64_t kMetafileRoom = 256LL << 20;
constexpr int64_t kPictureRoom = 512LL << 20;

// --- The child's side.

void NoMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Qt SVG and the text of an EMF need the fonts of an application, one without a screen (left to
// the exit). Qt's complaints about a file go nowhere.
void OffscreenApplication() {
    qInstallMessageHandler(NoMessages);
    static int argc = 3;
    static char name[] = "portora-map", platform[] = "-platform", offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    new QGuiApplication(argc, argv);
}

QImage DecodePicture(const QByteArray& data, QSize size, QString* why) {
    QByteArray bytes = data;  // shares the input: QBuffer takes no const array
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Only a drawing (SVG) needs the application's fonts; pixels are decoded without one.
    if (reader.format().startsWith("svg")) OffscreenApplication();
    const QImage image = reader.read();
    if (image.isNull()) {
        *why = reader.errorString();
        return {};
    }
    QImage picture(size, QImage::Format_RGB32);
    if (picture.isNull()) return {};
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    return picture;
}

bool Write(int fd, char kind, const void* bytes, size_t length) {
    return platform::WriteAll(fd, &kind, 1) && platform::WriteAll(fd, bytes, length);
}

// The child's input: the box's width and height (32 bits each), then the file. Its answer:
// kPixels, the width and height and the pixels as 0xAARRGGBB words, or kComplaint and a text.
bool DrawInChild(const std::string& input, int fd) {
    quint32 box[2] = {};
    if (input.size() < sizeof box) return false;
    std::memcpy(box, input.data(), sizeof box);
    const QSize size(static_cast<int>(box[0]), static_cast<int>(box[1]));
    if (size.isEmpty()) return false;
    const QByteArray data = QByteArray::fromRawData(
        input.data() + sizeof box, static_cast<qsizetype>(input.size() - sizeof box));
    const bool is_metafile = metafile::IsMetafile(data);
    if (is_metafile) OffscreenApplication();
    QString why;
    const QImage picture =
        is_metafile ? metafile::Draw(data, size) : DecodePicture(data, size, &why);
    if (picture.isNull()) {
        const QByteArray text = why.toUtf8().left(kComplaintBytes);
        return !text.isEmpty() && Write(fd, kComplaint, text.constData(), text.size());
    }
    const std::string head(reinterpret_cast<const char*>(box), sizeof box);
    return Write(fd, kPixels, head.data(), head.size()) &&
           platform::WriteAll(fd, picture.constBits(), static_cast<size_t>(picture.sizeInBytes()));
}

// --- The program's side.

QImage FromPixels(const std::string& reply, QSize size) {
    const size_t count = static_cast<size_t>(size.width()) * static_cast<size_t>(size.height());
    quint32 head[2] = {};
    if (reply.size() != 1 + sizeof head + count * 4) return {};
    std::memcpy(head, reply.data() + 1, sizeof head);
    if (head[0] != static_cast<quint32>(size.width()) ||
        head[1] != static_cast<quint32>(size.height()))
        return {};
    QImage picture(size, QImage::Format_RGB32);
    if (picture.isNull()) return {};
    const char* from = reply.data() + 1 + sizeof head;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        std::memcpy(line, from + static_cast<size_t>(y) * static_cast<size_t>(size.width()) * 4,
                    static_cast<size_t>(size.width()) * 4);
        for (int x = 0; x < size.width(); ++x) line[x] |= 0xFF000000u;
    }
    return picture;
}

}  // namespace

QImage DrawMap(QByteArray data, QSize size, QString* why) {
    auto fail = [why](const QString& reason) {
        if (why) *why = reason;
        return QImage();
    };
    if (size.isEmpty()) return fail(QStringLiteral("no room to draw the map"));
    const bool is_metafile = metafile::IsMetafile(data);
    if (is_metafile) {
        if (const QString refused = metafile::Refusal(data, size); !refused.isEmpty())
            return fail(refused);
    }
    platform::ChildLimits limits;
    limits.time_ms = is_metafile ? kMetafileTimeMs : kPictureTimeMs;
    limits.quiet = true;  // libwmf reports every damaged record on the error output
    const size_t pixel_bytes =
        1 + 8 + static_cast<size_t>(size.width()) * static_cast<size_t>(size.height()) * 4;
    limits.reply_bytes = std::max(pixel_bytes, 1 + kComplaintBytes);
    // The child's memory beyond its start and input: the pixels drawn into and handed back, and
    // room to work.
    limits.memory_bytes =
        static_cast<int64_t>(pixel_bytes) * 2 + (is_metafile ? kMetafileRoom : kPictureRoom);
    const quint32 box[2] = {static_cast<quint32>(size.width()),
                            static_cast<quint32>(size.height())};
    platform::StartedChild child =
        platform::SpawnChild(kRole,
                             {std::string_view(reinterpret_cast<const char*>(box), sizeof box),
                              std::string_view(data.constData(), static_cast<size_t>(data.size()))},
                             limits);
    data = QByteArray();  // the child has its own copy
    const platform::ChildReply reply = child.Wait();
    if (reply.end != platform::ChildReply::Done)
        return fail(QString::fromLatin1(platform::ChildEndText(reply.end)));
    if (!reply.bytes.empty() && reply.bytes[0] == kComplaint)
        return fail(QString::fromUtf8(reply.bytes.data() + 1,
                                      static_cast<qsizetype>(reply.bytes.size() - 1)));
    QImage picture;
    if (!reply.bytes.empty() && reply.bytes[0] == kPixels) picture = FromPixels(reply.bytes, size);
    if (picture.isNull())
        return fail(is_metafile ? QStringLiteral("the metafile reader gave no picture")
                                : QStringLiteral("the picture reader gave no picture"));
    return picture;
}

void RunIfDrawingChild() {
    platform::RunIfSpawned(kRole, DrawInChild);
}

}  // namespace map_drawing
