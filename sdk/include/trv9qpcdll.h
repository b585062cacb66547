/* Device SDK (libTRV9QPCDLL.so): one function per terminal operation, keyed by the
 * terminal's machine number (1 to 999). Results: 1 success, 0 failure; the reason is the
 * terminal's last error, read with _GetLastError. Texts are length-prefixed UTF-16 strings
 * (platform/bstr.h); a text handed out is freed with PortoraFreeString. */
#ifndef TRV9QPCDLL_H
#define TRV9QPCDLL_H

#include <stdint.h>

#include "platform/bstr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Progress of a bulk read or write: caller's value, 0 reading / 1 writing, percent done
 * before this record, the record's user ID. */
typedef int32_t (*SdkBulkProgress)(int32_t user, int32_t direction, int32_t percent,
                                   int32_t userId);

/* Terminals and control. */
int32_t _ConnectSerial(uint32_t machine, int32_t port, int32_t baud);
int32_t _ConnectTcpip(uint32_t machine, BSTR address, int32_t port, int32_t password);
int32_t _Disconnect(uint32_t machine);
int32_t _EnableDevice(uint32_t machine, int32_t flag);
int32_t _GetLastError(uint32_t machine, int32_t* code);
void _DotNET(void);
void _EnterGlobalLock(void);
void _LeaveGlobalLock(void);
int32_t _ClearKeeperData(uint32_t machine);
int32_t _PowerOffDevice(uint32_t machine);
int32_t _Restart(uint32_t machine);

/* Users and enrolment records (a record is 2864 bytes, an info block four int32). */
int32_t _GetEnrollData(uint32_t machine, uint32_t userId, void* record);
int32_t _SetEnrollData(uint32_t machine, uint32_t userId, void* record);
int32_t _GetEnrollDataString(uint32_t machine, uint32_t userId, void* record, BSTR* cardText);
int32_t _SetEnrollDataString(uint32_t machine, uint32_t userId, void* record, BSTR* cardText);
int32_t _GetUserInfo(uint32_t machine, uint32_t userId, void* info);
int32_t _SetUserInfo(uint32_t machine, uint32_t userId, void* info);
int32_t _GetUserInfoString(uint32_t machine, uint32_t userId, void* record, void* value);
int32_t _SetUserInfoString(uint32_t machine, uint32_t userId, void* record, void* value);
int32_t _GetUserName(uint32_t machine, uint32_t userId, BSTR* name);
int32_t _SetUserName(uint32_t machine, uint32_t userId, BSTR* name);
int32_t _ModifyPrivilege(uint32_t machine, uint32_t userId, uint32_t privilege);
int32_t _DeleteEnrollData(uint32_t machine, uint32_t userId);
int32_t _EmptyEnrollData(uint32_t machine);
int32_t _ReadAllUserID(uint32_t machine);
int32_t _GetAllUserID(uint32_t machine, uint32_t* userId, void* record);
int32_t _ReadAllEnrollData(uint32_t machine, int32_t* count, SdkBulkProgress progress,
                           int32_t user);
int32_t _GetEnrollDataFromIndex(uint32_t machine, int32_t index, uint32_t* userId, void* record);
int32_t _SetEnrollDataToIndex(uint32_t machine, int32_t index, uint32_t userId, void* record);
int32_t _WriteAllEnrollData(uint32_t machine, int32_t count, SdkBulkProgress progress,
                            int32_t user);

/* Logs and clock. */
int32_t _ReadSuperLogData(uint32_t machine);
int32_t _GetSuperLogData(uint32_t machine, int32_t* id, int32_t* flag, int32_t* code, int32_t* year,
                         int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                         int32_t* second);
int32_t _StartReadSuperLogData(uint32_t machine);
int32_t _DeleteReadSuperLogData(uint32_t machine);
int32_t _EmptySuperLogData(uint32_t machine);
int32_t _ReadGeneralLogData(uint32_t machine);
int32_t _GetGeneralLogData(uint32_t machine, int32_t* userId, int32_t* granted, int32_t* method,
                           int32_t* doorMode, int32_t* funNumber, int32_t* sensor, int32_t* year,
                           int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                           int32_t* second);
int32_t _StartReadGeneralLogData(uint32_t machine);
int32_t _DeleteReadGeneralLogData(uint32_t machine);
int32_t _EmptyGeneralLogData(uint32_t machine);
/* size: the buffer's capacity in bytes on entry, the photo's size on return. */
int32_t _GetPhotoLogData(uint32_t machine, uint32_t userId, int32_t year, int32_t month,
                         int32_t day, int32_t hour, int32_t minute, int32_t second, int32_t* size,
                         void* buffer);
int32_t _GetDeviceTime(uint32_t machine, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                       int32_t* minute, int32_t* second, int32_t* weekday);
int32_t _SetDeviceTime(uint32_t machine);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Device settings by index, counters, the door and identity texts. */
int32_t _GetDeviceInfo(uint32_t machine, int32_t index, int32_t* value);
int32_t _SetDeviceInfo(uint32_t machine, int32_t index, int32_t value);
int32_t _GetDeviceStatus(uint32_t machine, int32_t index, int32_t* value);
int32_t _GetDoorStatus(uint32_t machine, int32_t* status, int32_t* value);
int32_t _SetDoorStatus(uint32_t machine, int32_t command, int32_t value);
int32_t _GetProductCode(uint32_t machine, BSTR* text);
int32_t _GetSerialNumber(uint32_t machine, BSTR* text);
int32_t _GetCompanyName(uint32_t machine, BSTR* text, int32_t* x, int32_t* y);
int32_t _GetMachineIP(BSTR text, uint32_t machine, BSTR* address);

/* Rule tables, kinds 1 to 8, as rows of int32. */
int32_t _SetDeviceLongInfo(uint32_t machine, int32_t kind, void* table);
int32_t _GetDeviceLongInfo(uint32_t machine, int32_t kind, void* table);

/* Firmware from a file on the PC; the terminal's type code picks the transfer. progress (may
 * be null) gets (user, 2, percent, machine). */
int32_t _FirmwareUpgrade(uint32_t machine, BSTR path, SdkBulkProgress progress, int32_t user);

/* The company name drawn on the PC and sent as a bitmap (text at most 31 UTF-16 units after
 * trailing blanks go; style bit 0 italic, bit 1 bold; an absent face is "MS Sans Serif"). */
int32_t _SetCompanyName(uint32_t machine, BSTR* text, int16_t p16, int32_t x, int32_t p32,
                        BSTR* face, float points, int32_t style, int32_t extra1, int32_t extra2);
/* A 24-bit bitmap file of exactly the screen's size; 504-508 for an unfit file. */
int32_t _SetBackgroundImage(uint32_t machine, BSTR path);
/* size: the buffer's capacity in bytes on entry, the photo's size on return (0: none). */
int32_t _GetUserPhoto(uint32_t machine, uint32_t userId, int32_t* size, void* buffer);
int32_t _SetUserPhoto(uint32_t machine, uint32_t userId, int32_t size, void* buffer);

/* Sensor enrolment: grey images (one byte a pixel, rows top first) of at most 352 x 544, or
 * 352 wide and taken as the whole 352 x 544 frame; the template block is 1416 bytes. */
int32_t _LumidigmEnrollStart(uint32_t machine);
int32_t _LumidigmSetImage(uint32_t machine, int32_t value, int32_t width, int32_t height,
                          void* image);
int32_t _LumidigmEnrollEnd(uint32_t machine);
int32_t _LumidigmGetTemplate(uint32_t machine, void* block);

/* One ICMP echo to a terminal's address: 0 no answer, 1 alive (plain echo), 2 alive with no
 * new events, 3 alive with new events waiting. Needs no connection. */
int32_t _GetDeviceNetworkStatus(BSTR address);

/* General operations. The adders append one element; the document is replaced by a new text
 * and the old one freed; a failed append leaves it as it was. The readers return 0 for a
 * missing or unreadable element. Binary readers write at most count bytes (count > 0). */
int32_t _GeneralOperationXML(uint32_t machine, BSTR* document);
int32_t _XML_AddInt(BSTR* document, BSTR tag, int32_t value);
int32_t _XML_AddLong(BSTR* document, BSTR tag, int32_t value);
int32_t _XML_AddBoolean(BSTR* document, BSTR tag, int32_t value);
int32_t _XML_AddString(BSTR* document, BSTR tag, BSTR value);
int32_t _XML_AddBinaryByte(BSTR* document, BSTR tag, void* bytes, int32_t count);
int32_t _XML_AddBinaryWord(BSTR* document, BSTR tag, void* bytes, int32_t count);
int32_t _XML_AddBinaryLong(BSTR* document, BSTR tag, void* bytes, int32_t count);
int32_t _XML_AddBinaryUnicode(BSTR* document, BSTR tag, BSTR* text);
int32_t _XML_ParseInt(BSTR* document, BSTR tag);
int32_t _XML_ParseLong(BSTR* document, BSTR tag);
int32_t _XML_ParseBoolean(BSTR* document, BSTR tag);
int32_t _XML_ParseString(BSTR* document, BSTR tag, BSTR* value);
int32_t _XML_ParseBinaryByte(BSTR* document, BSTR tag, void* bytes, int32_t count);
int32_t _XML_ParseBinaryWord(BSTR* document, BSTR tag, void* bytes, int32_t count);
int32_t _XML_ParseBinaryLong(BSTR* document, BSTR tag, void* bytes, int32_t count);
int32_t _XML_ParseBinaryUnicode(BSTR* document, BSTR tag, BSTR* text, int32_t count);

/* Door phone, over the door-phone library (qzvoip.h). Ring tone: a WAV file of 2-channel
 * 44,100 Hz 16-bit PCM; any other file rings silently. Status: 1 idle, 2 ringing, 3 talking,
 * 0 otherwise. Client info: the station's info word, then its IPv4 address one octet an
 * integer. Commands: the low 16 bits of a and of b make the request (a high). */
typedef int32_t (*SdkVoipCallback)(int32_t user, int32_t one, uint32_t info);
int32_t _VoIP_Init(BSTR wavPath, BSTR* error, int32_t unused, int32_t user,
                   SdkVoipCallback callback);
int32_t _VoIP_DeInit(int32_t unused);
int32_t _VoIP_GetStatus(void);
void _VoIP_GetClientInfo(int32_t* info);
int32_t _VoIP_GetImageExt(void* buffer, int32_t* width, int32_t* height);
int32_t _VoIP_SendCommand(int32_t a, int32_t b, int32_t unused);

#ifdef __cplusplus
}
#endif

#endif
