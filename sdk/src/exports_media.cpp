// Exports of the firmware upgrade, the pictures and company name, user photos and the sensor
// enrolment.
#include "exchange.h"
#include "export_helpers.h"
#include "operations.h"
#include "trv9qpcdll.h"

using namespace sdk;
using namespace sdk::exports;

extern "C" {

// A null path arrives at the operation as an empty text, so the two cannot be told apart there.
SDK_EXPORT int32_t _FirmwareUpgrade(uint32_t machine, BSTR path, SdkBulkProgress progress,
                                    int32_t user) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return FirmwareUpgrade(t, machine, FromBstr(path), progress, user);
    });
}

SDK_EXPORT int32_t _SetCompanyName(uint32_t machine, BSTR* text, int16_t p16, int32_t x,
                                   int32_t p32, BSTR* face, float points, int32_t style,
                                   int32_t extra1, int32_t extra2) {
    return OnTerminal(machine, [&](CTerminal& t) {
        const std::u16string name = text ? FromBstr(*text) : u"";
        const std::u16string family = face ? FromBstr(*face) : u"";
        // The request only points to name and family, so both must outlive the SetCompanyName
        // call; it must not be kept beyond it.
        CompanyNameRequest r;
        r.text = text ? &name : nullptr;
        r.face = face ? &family : nullptr;
        // A face pointer to a null string gives a non-null r.face with an empty text but
        // facePresent false; a pointer to an empty string gives true.
        r.facePresent = face && *face;
        // The casts keep the bits: a p16 of -1 goes on as 65535.
        r.p16 = static_cast<uint16_t>(p16);
        r.x = x;
        r.p32 = static_cast<uint32_t>(p32);
        r.points = points;
        r.style = style;
        r.extra1 = extra1;
        r.extra2 = extra2;
        return SetCompanyName(t, machine, r);
    });
}

SDK_EXPORT int32_t _SetBackgroundImage(uint32_t machine, BSTR path) {
    return OnTerminal(machine, [&](CTerminal& t) {
        const std::u16string file = FromBstr(path);
        // Unlike _FirmwareUpgrade, a null path stays distinct from an empty one: it is passed as
        // nullptr.
        return SetBackgroundImage(t, machine, path ? &file : nullptr);
    });
}

// Here size is a pointer, handed on unchecked together with the buffer; _SetUserPhoto takes the
// size by value.
SDK_EXPORT int32_t _GetUserPhoto(uint32_t machine, uint32_t userId, int32_t* size, void* buffer) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return GetUserPhoto(t, machine, userId, size, Bytes(Indirect(buffer)));
    });
}

SDK_EXPORT int32_t _SetUserPhoto(uint32_t machine, uint32_t userId, int32_t size, void* buffer) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return SetUserPhoto(t, machine, userId, size, Bytes(Indirect(buffer)));
    });
}

// Start and end are one operation with a flag: true starts the enrolment, false ends it.
SDK_EXPORT int32_t _LumidigmEnrollStart(uint32_t machine) {
    return OnTerminal(machine, [&](CTerminal& t) { return LumidigmEnroll(t, machine, true); });
}

SDK_EXPORT int32_t _LumidigmEnrollEnd(uint32_t machine) {
    return OnTerminal(machine, [&](CTerminal& t) { return LumidigmEnroll(t, machine, false); });
}

// Width and height are not compared with the image here; the caller must supply an image that fits
// them.
SDK_EXPORT int32_t _LumidigmSetImage(uint32_t machine, int32_t value, int32_t width, int32_t height,
                                     void* image) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return LumidigmSetImage(t, machine, value, width, height, Bytes(Indirect(image)));
    });
}

SDK_EXPORT int32_t _LumidigmGetTemplate(uint32_t machine, void* block) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return LumidigmGetTemplate(t, machine, Bytes(Indirect(block)));
    });
}

}  // extern "C"
