/*
 * Puts a start-up picture on the connected terminal. DoSplashUpgrade asks for the device type, has
 * a ready file checked for the LCD series, and hands the path to the bitmap form or to the
 * ready-file form. Both announce the upload with the same command, send the total length, learn
 * the segment size from the terminal and then send the segments. The bitmap form builds its whole
 * upload in memory first, while the ready form reads the file as it goes. A result of 1 is success
 * and 0 a failure.
 */
#include "splash_upgrade.h"

#include <QFile>
#include <QtDebug>
#include <limits>

#include "platform/byte_order.h"
#include "platform/regular_qfile.h"
#include "segment_upload.h"
#include "splash_codec.h"
#include "terminal_ops.h"

namespace vmset {

namespace {

constexpr uint16_t kWriteSplash = 0x0512;

bool TakesBitmap(uint32_t type) {
    return type == 6000 || type == 6100 || type == 6101;
}

// Looks at the extension only: the content has to be checked beforehand, as DoSplashUpgrade does
// for the LCD series.
int SendReadySplash(SplashContext& c, const QString& path) {
    if (!checkExtension(path, "BIN")) {
        c.message("Please select a splash file (*.bin)!");
        return 0;
    }
    // Read a segment at a time while it is sent; its length travels in four bytes.
    QFile file(path);
    if (!platform::OpenRegularFile(file, QIODevice::ReadOnly | QIODevice::Unbuffered) ||
        file.size() > qint64{std::numeric_limits<uint32_t>::max()})
        return 0;
    const auto size = static_cast<uint32_t>(file.size());
    uint8_t size_bytes[4] = {};
    uint32_t ignored = 0;
    uint16_t result = 0;
    // The result word of the announcement is not examined; the segment size follows it.
    if (!c.api.SendCommandX(kWriteSplash, 0, 0, kExchangeTimeoutMs) || !SendLength(c.api, size) ||
        !c.api.RecExeResultX(&result, &ignored, kExchangeTimeoutMs) ||
        !c.api.RecDataX(size_bytes, 4, kExchangeTimeoutMs))
        return 0;
    // The terminal picks the segment size, low byte first: 00 04 00 00 asks for 1,024 bytes.
    return SendFileSegments(c.api, c.view, file, size, platform::GetLe32(size_bytes),
                            kSplashSendBuffer, false, false)
               ? 1
               : 0;
}

}  // namespace

int DoSplashUpgrade_6000(SplashContext& c, const QString& path) {
    if (!checkExtension(path, "BMP")) {
        c.message("Please select a bitmap file!");
        return 0;
    }
    QFile file(path);
    if (!platform::OpenRegularFile(file, QIODevice::ReadOnly)) return 0;
    // Checked before readAll, which keeps a huge file out of memory; exactly 307,400 bytes still
    // pass.
    if (file.size() > kMaxSplashBitmapBytes) {
        c.message(BitmapErrorText(kBitmapTruncated));
        return 0;
    }
    const QByteArray bitmap = file.readAll();
    QByteArray encoded;
    if (const int error = _encodeBMP24to16(bitmap, encoded)) {
        c.message(BitmapErrorText(error));
        return 0;
    }
    // A 320 x 240 picture encodes to 153,610 bytes: the 10 header bytes and 153,600 of pixels,
    // which fill three blocks and part of a fourth.
    const int pixels = static_cast<int>(encoded.size()) - kSplashHeaderBytes;
    QByteArray compressed;
    qzcompress_splash(encoded.constData() + kSplashHeaderBytes, pixels, compressed);
    qDebug("***** splash compressing %d -> %d", pixels, static_cast<int>(compressed.size()));
    if (compressed.size() > kMaxSplashCompressedBytes) {
        c.message(QString::asprintf(
            "Compressed size of Splash file is too large.[%dkb]\r\nIt should be smaller or equal "
            "to %dKb",
            static_cast<int>(compressed.size() / 1024), kMaxSplashCompressedBytes / 1024));
        return 0;
    }
    // The header travels uncompressed. The raw pixels can be dropped only now, because the
    // compression above read them from this buffer.
    encoded.truncate(kSplashHeaderBytes);
    encoded.append(compressed);
    uint32_t segment = 0;
    if (!c.api.SendCommandX(kWriteSplash, 0, 0, kExchangeTimeoutMs) ||
        !SendLength(c.api, static_cast<uint32_t>(encoded.size())) || !UploadResult(c.api, &segment))
        return 0;
    return SendSegmentsReportingBefore(c.api, c.view, encoded, segment,
                                       "Splash updrading %3d%% ...")
               ? 1
               : 0;
}

int DoSplashUpgrade_NucSeries(SplashContext& c, const QString& path, uint32_t) {
    return SendReadySplash(c, path);
}

int DoSplashUpgrade_Atmel(SplashContext& c, const QString& path, uint32_t) {
    return SendReadySplash(c, path);
}

int DoSplashUpgrade(SplashContext& c, const QString& path) {
    uint32_t type = 0;
    if (!QueryDeviceType(c.api, type)) return 0;
    if ((is_atmel(type) || is_nuvoton(type)) && !load_and_check_splash(path, type)) return 0;
    if (TakesBitmap(type)) return DoSplashUpgrade_6000(c, path);
    if (is_atmel(type)) return DoSplashUpgrade_Atmel(c, path, type);
    // Types of neither LCD series end here too, without a check of the content.
    return DoSplashUpgrade_NucSeries(c, path, type);
}

}  // namespace vmset
