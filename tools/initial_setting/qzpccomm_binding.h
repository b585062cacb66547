// The device link as this tool imports it: by ordinal, from the table that libQZPCCOMM.so
// keeps, bound once when the program loads the library.
#pragma once

#include <cstdint>

namespace vmset {

struct QzpccommApi {
    int (*StartComX)(int port, int baud);
    int (*StartTcpX)(uint32_t address, uint16_t port, uint32_t password, int login_mode,
                     int key_by_ip);
    void (*SetMachineIDX)(uint32_t id);
    int (*SendCommandX)(uint16_t command, uint16_t p16, uint32_t p32, int timeout_ms);
    int (*RecExeResultX)(uint16_t* result, uint32_t* value, int timeout_ms);
    int (*SendDataX)(const void* data, uint32_t length);
    int (*RecDataX)(void* buffer, uint32_t length, int timeout_ms);
    int (*SendBigDataX)(const void* data, uint32_t length);
    int (*RecBigDataX)(void* buffer, uint32_t length, int timeout_ms);
    void (*EndX)();
    double (*GetPercentX)();
};

// The imported operations; a library without one of them stops the program.
const QzpccommApi& Qzpccomm();

}  // namespace vmset
