/* Device link library, the older export set used by the device SDK (libTRV9QCOM.so):
 * no time-out arguments, and the calling thread's last link error. */
#ifndef TRV9QCOM_H
#define TRV9QCOM_H

#include <stdint.h>

/* How long a command waits for the terminal's next bytes, in ms: a call that fails sooner was
 * answered, if only with a refusal. */
#define TRV9QCOM_COMMAND_TIMEOUT_MS 5000

#ifdef __cplusplus
extern "C" {
#endif

int StartComX(int portNumber, int baudRate);
int StartTcpX(uint32_t ipAddress, uint16_t port, uint32_t password);
void SetMachineIDX(uint32_t key);
int SendCommandX(uint16_t command, uint16_t p16, uint32_t p32);
int RecExeResultX(uint16_t* result, uint32_t* value);
int SendDataX(const void* data, uint32_t length);
int RecDataX(void* buffer, uint32_t length);
int SendBigDataX(const void* data, uint32_t length);
int RecBigDataX(void* buffer, uint32_t length);
void EndX(void);
/* 0 none, 1-2 serial open, 3-5 and 7 TCP connect and login, 6 reconnect, 8 no memory. */
int GetLastErrorX(void);

#ifdef __cplusplus
}
#endif

#endif
