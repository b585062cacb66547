// What every link export does, shared by both export sets; each takes the thread guard.
#pragma once

#include <cstdint>

#include "comm_base.h"

namespace qz::api {

// Connect, select and end.
int StartComX(int portNumber, int baudRate);
int StartUsbX(uint32_t driveMask, int volumeCheck, const char* label, int probe, char* driveOut,
              int keyByDrive);
int StartTcpX(uint32_t ipAddress, uint16_t port, uint32_t password, int loginMode, int keyByIp);
uint32_t StartP2pX(uint32_t serverAddress, uint16_t serverPort, uint32_t password, uint32_t key1,
                   uint32_t key2, int* status);
int PrepareP2pX(uint32_t serverAddress, uint16_t serverPort, uint32_t key1, uint32_t key2,
                int* year1, int* month1, int* day1, int* year2, int* month2, int* day2,
                int* status);
void SetMachineIDX(uint32_t key);
void EndX();

// Exchange on the thread's current connection.
int SendCommandX(uint16_t command, uint16_t p16, uint32_t p32, int timeoutMs);
int RecExeResultX(uint16_t* result, uint32_t* value, int timeoutMs);
int SendDataX(const void* data, uint32_t length);
int RecDataX(void* buffer, uint32_t length, int timeoutMs);
int SendBigDataX(const void* data, uint32_t length);
int RecBigDataX(void* buffer, uint32_t length, int timeoutMs);
int SendCommandX_EXT(uint16_t command, int timeoutMs);
int SendAckX_EXT(uint16_t value);
int RecvAckX_EXT(uint32_t* value, int timeoutMs);
int RecvAcknCheckX_EXT(int timeoutMs);
int SendDataX_EXT(void* data, uint32_t length);
int RecvDataX_EXT(void* buffer, uint32_t length, int timeoutMs);
void ComWakeUpX();
double GetPercentX();

// Process-wide settings and the last error.
int ChangeCompanyMark_EXT(uint32_t mark);
void SetTranseiveCallback(TranseiveCallback callback);
int GetLastErrorX();

// Reads 8 characters as one hexadecimal number whose digits spell YYYYMMDD.
void DecodeServerDate(const char* text, int* year, int* month, int* day);

}  // namespace qz::api
