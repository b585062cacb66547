/*
 * Sends an image command to the terminal, checks its result and receives the picture into a
 * temporary array, which is copied into the shared image buffer only after the whole transfer
 * succeeded. The finger images have a size fixed by their type, while the screen's size comes from
 * the terminal and decides the type. The screen capture ping goes through a separate thread whose
 * outcome the caller waits for.
 */
#include "image_fetch.h"

#include <future>
#include <thread>
#include <utility>

#include "address_text.h"
#include "segment_upload.h"
#include "splash_codec.h"
#include "terminal_ops.h"

namespace vmset {

namespace {

constexpr uint16_t kGetImageTrigger = 0x0508;
constexpr uint16_t kGetImage = 0x0509;
constexpr uint16_t kGetImage256 = 0x050A;
constexpr uint16_t kGetLcdImage = 0x0516;
constexpr uint16_t kGetImageLumidigm = 0x0517;
constexpr uint32_t kImageP32 = 4;
constexpr int kImage256 = 1;
constexpr int kFingerImage320 = 2;
constexpr int kFingerImage640 = 3;
constexpr int kScreen272x480 = 5;
constexpr int kScreen320x240 = 6;

// A picture of the given bytes after the command's result; kept only when it came whole.
int Fetch(const QzpccommApi& api, uint16_t command, uint16_t p16, uint32_t p32, int type,
          ImageBuffer& image) {
    QByteArray picture(PictureBytes(gBitmapDescriptor[type]), '\0');
    if (!api.SendCommandX(command, p16, p32, kExchangeTimeoutMs) || !UploadResult(api) ||
        !api.RecBigDataX(picture.data(), static_cast<uint32_t>(picture.size()), kExchangeTimeoutMs))
        return 0;
    // Replaces as many bytes as it inserts, so the buffer keeps its full length; the largest
    // finger image, 640 * 480 = 307200 bytes, fits in its 391680. Bytes of an earlier, larger
    // picture stay behind the new one.
    image.gImageData.replace(0, picture.size(), picture);
    image.gImageType = type;
    return 1;
}

// Stands for the ping service's completion routine: records the outcome for the waiting
// user-interface thread.
void PingCompletedCallback(std::promise<int>& capture_flag, int32_t reply) {
    capture_flag.set_value(reply == platform::kEchoSuccess ? 1 : 0);
}

}  // namespace

// Cuts the buffer to the size of the current type, which drops leftovers of a larger picture;
// empty when there is no picture yet or the type is outside the table.
QByteArray ImageBuffer::Picture() const {
    if (gImageType <= 0 || gImageType >= kImageTypes) return {};
    return gImageData.left(PictureBytes(gBitmapDescriptor[gImageType]));
}

int DoGetImageTrigger(const QzpccommApi& api, int& trigger) {
    uint16_t result = 0;
    uint32_t value = 0;
    // Only the value counts; the result word is not examined.
    if (!api.SendCommandX(kGetImageTrigger, 0, 0, kExchangeTimeoutMs) ||
        !api.RecExeResultX(&result, &value, kExchangeTimeoutMs))
        return 0;
    // Any nonzero value counts as 1; on a failed exchange the caller's variable is left as it was.
    trigger = value != 0 ? 1 : 0;
    return 1;
}

int DoGetImage(const QzpccommApi& api, int trigger, ImageBuffer& image) {
    uint32_t type = 0;
    if (!QueryDeviceType(api, type)) return 0;
    // The type decides how many bytes are awaited: 76800 for the three listed types, 307200 for
    // the others.
    const int image_type =
        type == 6000 || type == 6100 || type == 6101 ? kFingerImage320 : kFingerImage640;
    return Fetch(api, kGetImage, static_cast<uint16_t>(trigger), kImageP32, image_type, image);
}

int DoGetImage256(const QzpccommApi& api, int trigger, ImageBuffer& image) {
    return Fetch(api, kGetImage256, static_cast<uint16_t>(trigger), kImageP32, kImage256, image);
}

int DoGetImageLumidigm(const QzpccommApi& api, int trigger, ImageBuffer& image) {
    return Fetch(api, kGetImageLumidigm, static_cast<uint16_t>(trigger), kImageP32, kImage256,
                 image);
}

int DoGetLCDImage(const QzpccommApi& api, ImageBuffer& image) {
    uint32_t type = 0;
    // Unsupported types are turned away before the screen command goes out.
    if (!QueryDeviceType(api, type) || type == 6000 || !is_nuvoton(type)) return 0;
    uint32_t size = 0;
    if (!api.SendCommandX(kGetLcdImage, 0, 0, kExchangeTimeoutMs) || !UploadResult(api, &size))
        return 0;
    // A size beyond the buffer is refused rather than overrunning it.
    if (size > static_cast<uint32_t>(kImageBufferSize)) return 0;
    QByteArray picture(static_cast<qsizetype>(size), '\0');
    if (!api.RecBigDataX(picture.data(), size, kExchangeTimeoutMs)) return 0;
    image.gImageData.replace(0, picture.size(), picture);
    // A full buffer of 391680 bytes is the 272 x 480 screen; any smaller size is taken as 320 x
    // 240.
    image.gImageType =
        size == static_cast<uint32_t>(kImageBufferSize) ? kScreen272x480 : kScreen320x240;
    // The terminal sends red first; the view draws blue first.
    const BitmapDescriptor& d = gBitmapDescriptor[image.gImageType];
    char* p = image.gImageData.data();
    for (int i = 0; i < d.width * d.height; ++i) std::swap(p[3 * i], p[3 * i + 2]);
    return 1;
}

int CaptureCurrentScreen(platform::IcmpEchoer& echoer, const QString& address_text) {
    uint32_t address = 0;
    if (!IPAddrFromStr(address_text, address)) return 0;
    std::promise<int> capture_flag;
    std::future<int> done = capture_flag.get_future();
    std::thread ping([&] {
        PingCompletedCallback(capture_flag,
                              echoer.Echo(address, "PING TEST", kCapturePingTimeoutMs));
    });
    // Bounded by the echo's own time-out.
    const int answered = done.get();
    // The thread uses the promise on this stack frame, so it must have ended before the function
    // returns; the result alone does not prove that.
    ping.join();
    return answered;
}

}  // namespace vmset
