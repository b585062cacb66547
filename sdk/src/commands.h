// Every command code the SDK sends, with the phases that follow it. The exchange code of each
// operation follows this table; nothing else names a code.
#pragma once

#include <cstdint>

namespace sdk {

enum class DeviceCommand : uint16_t {
    EnableDevice = 0x101,              // result
    DisableDevice = 0x102,             // result
    GetEnrollData = 0x103,             // bulk receive 2864 (text form 2884)
    SetEnrollData = 0x104,             // bulk send 2864 (text form 2884), result
    GetUserInfo = 0x105,               // result, receive 8
    SetUserInfo = 0x106,               // result, send 8 (text form 40), result
    DeleteEnrollData = 0x107,          // result
    EmptyEnrollData = 0x108,           // result
    ReadAllUserID = 0x109,             // result (count n), bulk receive 8n
    ModifyPrivilege = 0x10A,           // result
    ReadSuperLogData = 0x10B,          // result (count n), bulk receive 12n, send 4
    DeleteReadSuperLogData = 0x10C,    // result
    StartReadSuperLogData = 0x10D,     // result
    EmptySuperLogData = 0x10E,         // result
    ReadGeneralLogData = 0x10F,        // result (count n), bulk receive 12n, send 4
    DeleteReadGeneralLogData = 0x110,  // result
    StartReadGeneralLogData = 0x111,   // result
    EmptyGeneralLogData = 0x112,       // result
    ClearKeeperData = 0x113,           // result
    GetProductCode = 0x114,            // result, receive 32
    GetSerialNumber = 0x115,           // result, receive 32
    GetDeviceStatus = 0x116,           // result (value)
    GetDeviceInfo = 0x117,             // result (value); firmware upgrade with p16 100
    SetDeviceInfo = 0x118,             // result
    GetDeviceLongInfo = 0x119,         // result, bulk receive (size by kind)
    SetDeviceLongInfo = 0x11A,         // result, bulk send (size by kind), result
    GetDoorStatus = 0x11B,             // receive 4, receive 4, result
    SetDoorStatus = 0x11C,             // result
    GetDeviceTime = 0x11D,             // receive 4, result
    SetDeviceTime = 0x11E,             // send 4, result
    PowerOffDevice = 0x11F,            // result
    ReadAllEnrollData = 0x120,         // result (count n), bulk receive 8n, n x bulk receive 2864
    WriteAllEnrollData = 0x121,        // n x (bulk send 2864, result)
    GetUserName = 0x122,               // result, receive 46
    SetUserName = 0x123,               // send 56, result
    GetCompanyName = 0x124,            // result, receive 64, receive 8
    SetCompanyName = 0x125,            // send 64, send 16, bulk send 4096, send 32, result
    GetPhotoLogData = 0x127,           // send 8, receive 4 (size s), bulk receive s
    GetUserPhoto = 0x128,              // result, receive 4 (size), bulk receive
    SetUserPhoto = 0x129,              // result, send 4 (size), result, bulk send, result
    SetBackgroundSize = 0x12D,         // result
    SetBackgroundImage = 0x12E,        // result, bulk send, result
    GeneralOperationXml = 0x200,       // result, bulk send, result, result, bulk receive
    LumidigmEnrollStart = 0x300,       // result
    LumidigmSetImage = 0x301,          // result, bulk send 65536, result
    LumidigmEnrollEnd = 0x302,         // result
    LumidigmGetTemplate = 0x303,       // result, bulk receive 1416
    FirmwareUpgrade = 0x501,           // by variant
    Restart = 0x510,                   // result
};

constexpr uint16_t Code(DeviceCommand c) {
    return static_cast<uint16_t>(c);
}

}  // namespace sdk
