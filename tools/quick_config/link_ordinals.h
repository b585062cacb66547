// The device link's operations this tool uses, bound by ordinal from the link library's
// table when the program starts.
#pragma once

#include <cstdint>

namespace zentrim {

struct LinkOrdinals {
    int (*StartTcpX)(uint32_t ipAddress, uint16_t port, uint32_t password, int loginMode,
                     int keyByIp) = nullptr;        // 3
    void (*SetMachineIDX)(uint32_t key) = nullptr;  // 5
    int (*SendCommandX)(uint16_t command, uint16_t p16, uint32_t p32,
                        int timeoutMs) = nullptr;                                      // 6
    int (*RecExeResultX)(uint16_t* result, uint32_t* value, int timeoutMs) = nullptr;  // 7
    int (*SendDataX)(const void* data, uint32_t length) = nullptr;                     // 8
    int (*SendBigDataX)(const void* data, uint32_t length) = nullptr;                  // 10
    int (*RecBigDataX)(void* buffer, uint32_t length, int timeoutMs) = nullptr;        // 11
    void (*EndX)() = nullptr;                                                          // 13
};

// Every ordinal resolved, or nullptr when the library lacks one (the program must not start).
const LinkOrdinals* Link();

}  // namespace zentrim
