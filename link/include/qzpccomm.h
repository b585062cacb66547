/* Device link library, time-out export set (libQZPCCOMM.so). Every call works on the
 * calling thread's own selection of a terminal link. Results: 1 success, 0 failure. */
#ifndef QZPCCOMM_H
#define QZPCCOMM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Progress of a transfer: bytes moved so far and bytes asked for; return 0 to stop it. */
typedef int (*TranseiveCallback)(int done, int total);

int StartComX(int portNumber, int baudRate);
int StartUsbX(uint32_t driveMask, int volumeCheck, const char* label, int probe, char* driveLetter,
              int keyByDrive);
int StartTcpX(uint32_t ipAddress, uint16_t port, uint32_t password, int loginMode, int keyByIp);
uint32_t StartP2pX(uint32_t serverAddress, uint16_t serverPort, uint32_t password, uint32_t key1,
                   uint32_t key2, int* status);
void SetMachineIDX(uint32_t key);
int SendCommandX(uint16_t command, uint16_t p16, uint32_t p32, int timeoutMs);
int RecExeResultX(uint16_t* result, uint32_t* value, int timeoutMs);
int SendDataX(const void* data, uint32_t length);
int RecDataX(void* buffer, uint32_t length, int timeoutMs);
int SendBigDataX(const void* data, uint32_t length);
int RecBigDataX(void* buffer, uint32_t length, int timeoutMs);
void ComWakeUpX(void);
void EndX(void);
double GetPercentX(void);
int PrepareP2pX(uint32_t serverAddress, uint16_t serverPort, uint32_t key1, uint32_t key2,
                int* year1, int* month1, int* day1, int* year2, int* month2, int* day2,
                int* status);
int SendCommandX_EXT(uint16_t command, int timeoutMs);
int SendAckX_EXT(uint16_t value);
int RecvAckX_EXT(uint32_t* value, int timeoutMs);
int RecvAcknCheckX_EXT(int timeoutMs);
/* The block is scrambled in place while it is sent and restored before the call returns. */
int SendDataX_EXT(void* data, uint32_t length);
int RecvDataX_EXT(void* buffer, uint32_t length, int timeoutMs);
int ChangeCompanyMark_EXT(uint32_t mark);
void SetTranseiveCallback(TranseiveCallback callback);

/* Binding by ordinal: the table ends with an entry whose ordinal is 0. */
typedef struct QzOrdinal {
    int ordinal;
    const char* name;
    void (*function)(void);
} QzOrdinal;
extern const QzOrdinal QZPCCOMM_Ordinals[];

#ifdef __cplusplus
}
#endif

#endif
