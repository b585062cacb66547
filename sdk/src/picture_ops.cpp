// The company name, the background picture and users' photos.
#include <cstring>
#include <new>
#include <vector>

#include "bitmap_loader.h"
#include "company_name.h"
#include "exchange.h"
#include "local_file.h"
#include "operations.h"
#include "platform/byte_order.h"
#include "records.h"

namespace sdk {

namespace {

constexpr int32_t kPictureErrorBase = 503;  // loader result n becomes 503 + n

}  // namespace

// Draws the name on the PC and sends both the text and its bitmap. All drawing is finished before
// the command goes out, so a drawing failure never leaves the terminal waiting for data. The
// blocks then follow in a fixed order: text, placement, bitmap, extra parameters, and one final
// acceptance.
int SetCompanyName(CTerminal& t, uint32_t machine, const CompanyNameRequest& r) {
    if (!Verdict(t, MachineValid(machine) && r.text && r.face)) return 0;
    Begin(t, machine);
    uint8_t szBuff[64] = {};
    std::vector<uint8_t> binarybuf(kNameBitmapSize, 0);
    InkBox box;
    const std::u16string name = TrimCompanyName(*r.text);
    // Stores each UTF-16 unit low byte first. The loop has no bound of its own: szBuff holds 32
    // units, so it relies on TrimCompanyName returning no more than that.
    for (size_t i = 0; i < name.size(); ++i) {
        szBuff[2 * i] = static_cast<uint8_t>(name[i]);
        szBuff[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
    }
    // An empty name skips the drawing but is still sent, with zeroed text, a zeroed bitmap and the
    // box's default values.
    if (!name.empty()) {
        NameCanvas canvas;
        if (!DrawCompanyName(name, NameFontOf(r.facePresent ? r.face : nullptr, r.points, r.style),
                             &canvas))
            return 0;
        box = FindInkBox(canvas);
        PackNameRows(canvas, box, binarybuf.data());
    }
    uint8_t rt[16], extend_params[32] = {};
    platform::PutLe32(rt, static_cast<uint32_t>(r.x));
    platform::PutLe32(rt + 4, static_cast<uint32_t>(box.top));
    platform::PutLe32(rt + 8, static_cast<uint32_t>(box.right + box.left));
    platform::PutLe32(rt + 12, static_cast<uint32_t>(box.bottom));
    platform::PutLe32(extend_params, static_cast<uint32_t>(r.extra1));
    platform::PutLe32(extend_params + 4, static_cast<uint32_t>(r.extra2));
    if (!SendCommand(t, DeviceCommand::SetCompanyName, r.p16, r.p32) ||
        !SendData(t, szBuff, sizeof szBuff) || !SendData(t, rt, sizeof rt) ||
        !BulkSend(t, binarybuf.data(), static_cast<uint32_t>(binarybuf.size())) ||
        !SendData(t, extend_params, sizeof extend_params) || !Accepted(t))
        return 0;
    return Done(t);
}

// Takes two exchanges: the first asks the terminal for its picture size, which the loader needs to
// convert the file; the second sends the converted pixels.
int SetBackgroundImage(CTerminal& t, uint32_t machine, const std::u16string* path) {
    if (!Verdict(t, MachineValid(machine) && path)) return 0;
    Begin(t, machine);
    uint32_t screen = 0;
    if (!SendCommand(t, DeviceCommand::SetBackgroundSize, 0, 0) || !Accepted(t, &screen)) return 0;
    // Width is in the high half and height in the low: 0x014000F0 means 320 by 240.
    const uint32_t nBitmapWidth = screen >> 16, nBitmapHeight = screen & 0xFFFF;
    const LocalFile file(*path);
    std::vector<uint8_t> pixels;
    // Starting from this value lets a file that did not open take the same error path as a failed
    // load.
    int loaded = kBitmapUnopened;
    try {
        if (file.IsOpen())
            loaded = LoadBitmap(
                file.Length(),
                [&](uint64_t at, void* to, size_t n) { return file.ReadAt(at, to, n); },
                nBitmapWidth, nBitmapHeight, &pixels);
    } catch (const std::bad_alloc&) {
        return 0;  // 501 stands
    }
    if (loaded != kBitmapConverted) {
        // Replaces the error with one that tells the caller why the picture was refused; the
        // second command has not been sent yet.
        t.lastError = kPictureErrorBase + loaded;
        return 0;
    }
    if (!SendCommand(t, DeviceCommand::SetBackgroundImage, 0, 0) || !Accepted(t) ||
        !BulkSend(t, pixels.data(), static_cast<uint32_t>(pixels.size())) || !Accepted(t))
        return 0;
    return Done(t);
}

int GetUserPhoto(CTerminal& t, uint32_t machine, uint32_t userId, int32_t* size, uint8_t* buffer) {
    if (!Verdict(t, MachineValid(machine) && UserIdValid(userId) && size && *size >= 0 &&
                        (buffer || *size == 0)))
        return 0;
    // Taken before *size is cleared below. From there on a failed call leaves *size at 0, while
    // refused arguments leave it untouched.
    const uint64_t capacity = static_cast<uint32_t>(*size);
    Begin(t, machine);
    *size = 0;
    uint32_t photo = 0;
    if (!SendCommand(t, DeviceCommand::GetUserPhoto, 0, userId) || !Accepted(t) ||
        !ReceivePhoto(t, buffer, capacity, &photo))
        return 0;
    *size = static_cast<int32_t>(photo);
    return Done(t);
}

int SetUserPhoto(CTerminal& t, uint32_t machine, uint32_t userId, int32_t size,
                 const uint8_t* photo) {
    // A null photo passes here when size is zero or negative, and the next test then refuses it
    // with kNotDone.
    if (!Verdict(t, MachineValid(machine) && UserIdValid(userId) && (photo || size <= 0))) return 0;
    if (size <= 0) {
        t.lastError = kNotDone;
        return 0;
    }
    // The terminal takes whole 32-bit words; the added bytes are zero.
    const uint32_t length = (static_cast<uint32_t>(size) + 3) & ~3u;
    // A size of 10 gives a length of 12, with the last two bytes left zero. Even the largest int32
    // rounds up within 32 bits.
    std::vector<uint8_t> padded;
    try {
        padded.assign(length, 0);
    } catch (const std::bad_alloc&) {
        // Begin has not run yet, so the error must be set here.
        t.lastError = kNotDone;
        return 0;
    }
    std::memcpy(padded.data(), photo, static_cast<size_t>(size));
    uint8_t announced[4];
    platform::PutLe32(announced, length);
    Begin(t, machine);
    // The padded length is announced, not the caller's size, because it must equal the byte count
    // that BulkSend delivers. Each of the three steps waits for its own acceptance.
    if (!SendCommand(t, DeviceCommand::SetUserPhoto, 0, userId) || !Accepted(t) ||
        !SendData(t, announced, sizeof announced) || !Accepted(t) ||
        !BulkSend(t, padded.data(), length) || !Accepted(t))
        return 0;
    return Done(t);
}

}  // namespace sdk
