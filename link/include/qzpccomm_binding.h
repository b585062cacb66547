// libQZPCCOMM.so bound by ordinal, as a program that imports the link by number binds it: the
// ordinals of QZPCCOMM_Ordinals by name, and the operations the tools call bound once from them.
#pragma once

#include "qzpccomm.h"

namespace qz {

// 16 to 20 are not used.
enum class QzpccommOrdinal : int {
    StartComX = 1,
    StartUsbX = 2,
    StartTcpX = 3,
    StartP2pX = 4,
    SetMachineIDX = 5,
    SendCommandX = 6,
    RecExeResultX = 7,
    SendDataX = 8,
    RecDataX = 9,
    SendBigDataX = 10,
    RecBigDataX = 11,
    ComWakeUpX = 12,
    EndX = 13,
    GetPercentX = 14,
    PrepareP2pX = 15,
    SendCommandX_EXT = 21,
    SendAckX_EXT = 22,
    RecvAckX_EXT = 23,
    RecvAcknCheckX_EXT = 24,
    SendDataX_EXT = 25,
    RecvDataX_EXT = 26,
    ChangeCompanyMark_EXT = 27,
    SetTranseiveCallback = 28,
};

struct QzpccommApi {
    decltype(&::StartComX) StartComX = nullptr;
    decltype(&::StartTcpX) StartTcpX = nullptr;
    decltype(&::SetMachineIDX) SetMachineIDX = nullptr;
    decltype(&::SendCommandX) SendCommandX = nullptr;
    decltype(&::RecExeResultX) RecExeResultX = nullptr;
    decltype(&::SendDataX) SendDataX = nullptr;
    decltype(&::RecDataX) RecDataX = nullptr;
    decltype(&::SendBigDataX) SendBigDataX = nullptr;
    decltype(&::RecBigDataX) RecBigDataX = nullptr;
    decltype(&::EndX) EndX = nullptr;
    decltype(&::GetPercentX) GetPercentX = nullptr;
};

// Every operation bound (once, at the first call), or nullptr when the table lacks one; then
// *missing, when given, is the first ordinal it lacks.
const QzpccommApi* BindQzpccomm(QzpccommOrdinal* missing = nullptr);

}  // namespace qz
