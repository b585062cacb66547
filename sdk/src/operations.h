// Terminal operations, one per export; the export finds the terminal and calls these.
#pragma once

#include <cstdint>
#include <string>

#include "commands.h"
#include "records.h"
#include "seconds2000.h"
#include "terminal.h"

namespace sdk {

using BulkProgress = int32_t (*)(int32_t user, int32_t direction, int32_t percent, int32_t userId);

// Connect and control.
int ConnectSerial(CTerminal& t, uint32_t machine, int32_t port, int32_t baud);
int ConnectTcpip(CTerminal& t, uint32_t machine, const std::u16string& address, int32_t port,
                 int32_t password);
void Disconnect(CTerminal& t, uint32_t machine);
int EnableDevice(CTerminal& t, uint32_t machine, int32_t flag);

// Users and enrolment records.
int GetEnrollData(CTerminal& t, uint32_t machine, uint32_t userId, uint8_t* record);
int SetEnrollData(CTerminal& t, uint32_t machine, uint32_t userId, const uint8_t* record);
int GetEnrollDataString(CTerminal& t, uint32_t machine, uint32_t userId, uint8_t* record,
                        std::u16string* cardText);
int SetEnrollDataString(CTerminal& t, uint32_t machine, uint32_t userId, const uint8_t* record,
                        const std::u16string& cardText);
int GetUserInfo(CTerminal& t, uint32_t machine, uint32_t userId, int32_t* block);
int SetUserInfo(CTerminal& t, uint32_t machine, uint32_t userId, const int32_t* block);
int GetUserInfoString(CTerminal& t, uint32_t machine, uint32_t userId, uint8_t* record);
int SetUserInfoString(CTerminal& t, uint32_t machine, uint32_t userId, const uint8_t* record,
                      const uint8_t* value);
int GetUserName(CTerminal& t, uint32_t machine, uint32_t userId, std::u16string* name);
int SetUserName(CTerminal& t, uint32_t machine, uint32_t userId, const std::u16string* name);
int DeleteEnrollData(CTerminal& t, uint32_t machine, uint32_t userId);
int ModifyPrivilege(CTerminal& t, uint32_t machine, uint32_t userId, uint32_t privilege);
int ReadAllUserID(CTerminal& t, uint32_t machine);
int GetAllUserID(CTerminal& t, uint32_t machine, uint32_t* userId, uint8_t* record);
int ReadAllEnrollData(CTerminal& t, uint32_t machine, int32_t* count, BulkProgress progress,
                      int32_t user);
int GetEnrollDataFromIndex(CTerminal& t, uint32_t machine, int32_t index, uint32_t* userId,
                           uint8_t* record);
int SetEnrollDataToIndex(CTerminal& t, uint32_t machine, int32_t index, uint32_t userId,
                         const uint8_t* record);
int WriteAllEnrollData(CTerminal& t, uint32_t machine, int32_t count, BulkProgress progress,
                       int32_t user);

// Logs and clock.
int ReadLog(CTerminal& t, uint32_t machine, bool general);
int GetSuperLogData(CTerminal& t, uint32_t machine, SuperLogValues* log);
int GetGeneralLogData(CTerminal& t, uint32_t machine, GeneralLogValues* log);
// capacity in, photo size out.
int GetPhotoLogData(CTerminal& t, uint32_t machine, uint32_t userId, const DateTime& when,
                    int32_t* size, uint8_t* buffer);
int GetDeviceTime(CTerminal& t, uint32_t machine, DateTime* time, int32_t* weekday);
int SetDeviceTime(CTerminal& t, uint32_t machine);

}  // namespace sdk

namespace sdk {

// Device settings, status, door and identity texts.
int GetDeviceInfo(CTerminal& t, uint32_t machine, int32_t index, int32_t* value);
int SetDeviceInfo(CTerminal& t, uint32_t machine, int32_t index, int32_t value);
int GetDeviceStatus(CTerminal& t, uint32_t machine, int32_t index, int32_t* value);
int GetDoorStatus(CTerminal& t, uint32_t machine, int32_t* status, int32_t* value);
int SetDoorStatus(CTerminal& t, uint32_t machine, int32_t command, int32_t value);
// The product code (0x114) or serial number (0x115) text.
int GetIdentityText(CTerminal& t, uint32_t machine, DeviceCommand code, std::u16string* text);
int GetCompanyName(CTerminal& t, uint32_t machine, std::u16string* text, int32_t* x, int32_t* y);

// Rule tables.
int SetDeviceLongInfo(CTerminal& t, uint32_t machine, int32_t kind, const int32_t* table);
int GetDeviceLongInfo(CTerminal& t, uint32_t machine, int32_t kind, int32_t* table);

// One general operation: the request document (8-bit text) out, the answer back in it.
int GeneralOperationXml(CTerminal& t, std::string* document);

// The company name: its text and font face are what the caller's text pointers hold; a null
// pointer is no pointer given, an absent face text is "MS Sans Serif".
struct CompanyNameRequest {
    const std::u16string* text = nullptr;
    const std::u16string* face = nullptr;
    bool facePresent = false;
    uint16_t p16 = 0;
    int32_t x = 0;
    uint32_t p32 = 0;
    float points = 0;
    int32_t style = 0;
    int32_t extra1 = 0, extra2 = 0;
};
int SetCompanyName(CTerminal& t, uint32_t machine, const CompanyNameRequest& request);
// path null: none given.
int SetBackgroundImage(CTerminal& t, uint32_t machine, const std::u16string* path);
// size: the buffer's capacity in, the photo's size out.
int GetUserPhoto(CTerminal& t, uint32_t machine, uint32_t userId, int32_t* size, uint8_t* buffer);
int SetUserPhoto(CTerminal& t, uint32_t machine, uint32_t userId, int32_t size,
                 const uint8_t* photo);

// Sensor enrolment: start (true) or end (false); one image; the template block (1416 bytes).
int LumidigmEnroll(CTerminal& t, uint32_t machine, bool start);
int LumidigmSetImage(CTerminal& t, uint32_t machine, int32_t value, int32_t width, int32_t height,
                     const uint8_t* image);
int LumidigmGetTemplate(CTerminal& t, uint32_t machine, uint8_t* block);

// Firmware: the progress callback gets (user, 2, percent, machine); null means none.
int FirmwareUpgrade(CTerminal& t, uint32_t machine, const std::u16string& path,
                    BulkProgress progress, int32_t user);

}  // namespace sdk
