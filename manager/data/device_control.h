// The device control: one element per controller, offering the device SDK's operations under
// fixed dispatch numbers. Results are True (-1) or False (0);
// every element reaches any connected terminal, since they share the SDK's one registry.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace device {

constexpr int32_t True = -1;
constexpr int32_t False = 0;

// Dispatch numbers of the operations the program calls.
enum class Dispatch : int {
    GetLastError = 1,
    ConnectSerial = 2,
    ConnectTcpip = 3,
    Disconnect = 4,
    EnableDevice = 5,
    GetEnrollData = 6,
    SetEnrollData = 7,
    GetUserInfo = 8,
    SetUserInfo = 9,
    DeleteEnrollData = 10,
    EmptyEnrollData = 11,
    ReadAllUserID = 12,
    GetAllUserID = 13,
    ReadSuperLogData = 15,
    GetSuperLogData = 16,
    StartReadSuperLogData = 18,
    EmptySuperLogData = 19,
    ReadGeneralLogData = 20,
    GetGeneralLogData = 21,
    StartReadGeneralLogData = 23,
    EmptyGeneralLogData = 24,
    ClearKeeperData = 25,
    GetDeviceStatus = 28,
    GetDeviceInfo = 29,
    SetDeviceInfo = 30,
    GetDeviceLongInfo = 31,
    SetDeviceLongInfo = 32,
    GetDoorStatus = 33,
    SetDoorStatus = 34,
    GetDeviceTime = 35,
    SetDeviceTime = 36,
    FirmwareUpgrade = 38,
    SetUserName = 44,
    GeneralOperationXML = 48,
    XML_ParseInt = 50,
    XML_AddInt = 57,
    XML_AddString = 60,
    GetPhotoLogData = 65,
    Restart = 81,
    SetEnrollDataString = 87,
};

// Sizes of the records passed as arrays of 32-bit integers.
constexpr int kEnrollInts = 2864 / 4;
constexpr int kUserInfoInts = 4;

// Takes a log read's records before the terminal is told they were read, as the log walk would
// hand them out (9 values per management record, 12 per access record); false leaves them on
// the terminal and fails the read.
using LogKeeper = std::function<bool(const int32_t* values, uint32_t count)>;

class TRV9QPC {
  public:
    int32_t GetLastError(int32_t machine, int32_t& code);
    int32_t ConnectSerial(int32_t machine, int32_t port, int32_t baud);
    int32_t ConnectTcpip(int32_t machine, QString& address, int32_t port, int32_t password);
    int32_t Disconnect(int32_t machine);
    int32_t EnableDevice(int32_t machine, int32_t flag);
    int32_t GetEnrollData(int32_t machine, int32_t userId, int32_t* record);
    int32_t SetEnrollData(int32_t machine, int32_t userId, int32_t* record);
    int32_t GetUserInfo(int32_t machine, int32_t userId, int32_t* info);
    int32_t SetUserInfo(int32_t machine, int32_t userId, int32_t* info);
    int32_t DeleteEnrollData(int32_t machine, int32_t userId);
    int32_t EmptyEnrollData(int32_t machine);
    int32_t ReadAllUserID(int32_t machine);
    int32_t GetAllUserID(int32_t machine, int32_t& userId, int32_t* record);
    int32_t ReadSuperLogData(int32_t machine);
    int32_t ReadSuperLogData(int32_t machine, const LogKeeper& keep);
    int32_t GetSuperLogData(int32_t machine, int32_t& value, int32_t& flag, int32_t& code,
                            int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                            int32_t& minute, int32_t& second);
    int32_t StartReadSuperLogData(int32_t machine);
    int32_t EmptySuperLogData(int32_t machine);
    int32_t ReadGeneralLogData(int32_t machine);
    int32_t ReadGeneralLogData(int32_t machine, const LogKeeper& keep);
    int32_t GetGeneralLogData(int32_t machine, int32_t& userId, int32_t& granted, int32_t& method,
                              int32_t& doorMode, int32_t& funKey, int32_t& sensor, int32_t& year,
                              int32_t& month, int32_t& day, int32_t& hour, int32_t& minute,
                              int32_t& second);
    int32_t StartReadGeneralLogData(int32_t machine);
    int32_t EmptyGeneralLogData(int32_t machine);
    int32_t ClearKeeperData(int32_t machine);
    int32_t GetDeviceStatus(int32_t machine, int32_t index, int32_t& value);
    int32_t GetDeviceInfo(int32_t machine, int32_t index, int32_t& value);
    int32_t SetDeviceInfo(int32_t machine, int32_t index, int32_t value);
    int32_t GetDeviceLongInfo(int32_t machine, int32_t kind, int32_t* table);
    int32_t SetDeviceLongInfo(int32_t machine, int32_t kind, int32_t* table);
    int32_t GetDoorStatus(int32_t machine, int32_t& status, int32_t& value);
    int32_t SetDoorStatus(int32_t machine, int32_t command, int32_t value);
    int32_t GetDeviceTime(int32_t machine, int32_t& year, int32_t& month, int32_t& day,
                          int32_t& hour, int32_t& minute, int32_t& second, int32_t& weekday);
    int32_t SetDeviceTime(int32_t machine);
    // dispatch 38: True/False; the last error is 501 on failure
    int32_t FirmwareUpgrade(int32_t machine, const QString& path,
                            const std::function<void(int32_t percent)>& progress = {});
    int32_t SetUserName(int32_t machine, int32_t userId, QString& name);
    int32_t GeneralOperationXML(int32_t machine, QString& document);
    int32_t XML_ParseInt(QString& document, const QString& tag);
    int32_t XML_AddInt(QString& document, const QString& tag, int32_t value);
    int32_t XML_AddString(QString& document, const QString& tag, const QString& text);
    // capacity of the buffer in bytes goes in through size; the photo's size comes out.
    int32_t GetPhotoLogData(int32_t machine, int32_t& userId, int32_t& year, int32_t& month,
                            int32_t& day, int32_t& hour, int32_t& minute, int32_t& second,
                            int32_t& size, int32_t* buffer);
    int32_t Restart(int32_t machine);
    int32_t SetEnrollDataString(int32_t machine, int32_t userId, int32_t* record, QString& text);
};

// True when the calling thread's last call failed with this code after waiting out the link's
// idle time-out: the terminal did not answer in time (a refusal with the same code comes back
// at once). Trying again at once would cost another whole deadline.
bool Unanswered(int32_t code);

// The codes the device control's last error gives; the device error texts are keyed by them.
enum DeviceCode : int32_t {
    kDeviceOk = 0,
    kComPortOpen = 1,
    kComPortSet = 2,
    kSocketCreate = 3,
    kSocketOption = 4,
    kConnectFailed = 5,
    kReconnectFailed = 6,
    kLoginRefused = 7,  // the password or the machine number
    kSocketMemory = 8,
    kNotSent = 101,
    kNotReceived = 102,
    kBadParameter = 103,
    kInvalidData = 104,
    kDataScope = 105,
    kNotDone = 501,  // the terminal could not do it, or holds no such data
    kAllRead = 502,
    kDoubleAccess = 503,
    kDeviceMemory = 504,
};

// The fixed text of a device error code; empty for a code without one.
QString DeviceErrorText(int32_t code);

}  // namespace device
