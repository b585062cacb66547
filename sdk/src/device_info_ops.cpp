// Single settings by index, counters, the door, identity texts and rule tables.
#include <cstring>
#include <vector>

#include "codepage.h"
#include "exchange.h"
#include "operations.h"
#include "platform/byte_order.h"
#include "rule_tables.h"

namespace sdk {

namespace {

// Can be read but not set: GetDeviceInfo accepts it beside 1 to 17, SetDeviceInfo does not.
constexpr int32_t kDeviceTypeIndex = 100;

// What _SetDeviceInfo accepts for each index 1 to 17.
struct Range {
    // Both bounds are themselves allowed values.
    int32_t low, high;
};
// Looked up directly by index, so the order of the entries matters and the unused entry 0 must
// stay. Index 5 takes nothing but 1, and index 13 takes 0 to 600.
constexpr Range kInfoRanges[18] = {
    {0, -1},  // no index 0
    {1, 2},  {0, 14}, {1, 99}, {0, 99},  {1, 1},         {0, 9}, {0, 40},  {0, 40}, {0, 40},
    {0, 1},  {0, 1},  {0, 1},  {0, 600}, {0, INT32_MAX}, {0, 1}, {1, 999}, {0, 4},
};

// Lets a caller pass null for a value it does not want.
void Out(int32_t* p, int32_t v) {
    if (p) *p = v;
}

// A value read as the terminal's OutData, stored even when the terminal refused.
int ReadValue(CTerminal& t, uint32_t machine, DeviceCommand code, int32_t index, int32_t* value) {
    Begin(t, machine);
    uint16_t result = 0;
    uint32_t outData = 0;
    // If the exchange breaks off here, value keeps what the caller of this function put there,
    // which is 0 for both device info and device status.
    if (!SendCommand(t, code, static_cast<uint16_t>(index), 0) ||
        !ReceiveResult(t, &result, &outData))
        return 0;
    Out(value, static_cast<int32_t>(outData));
    return result ? Done(t) : 0;
}

}  // namespace

// The value is cleared before the arguments are checked, so a refused index also leaves 0 behind.
int GetDeviceInfo(CTerminal& t, uint32_t machine, int32_t index, int32_t* value) {
    Out(value, 0);
    if (!Verdict(
            t, MachineValid(machine) && ((index >= 1 && index <= 17) || index == kDeviceTypeIndex)))
        return 0;
    return ReadValue(t, machine, DeviceCommand::GetDeviceInfo, index, value);
}

int SetDeviceInfo(CTerminal& t, uint32_t machine, int32_t index, int32_t value) {
    if (!Verdict(t, MachineValid(machine) && index >= 1 && index <= 17)) return 0;
    // The index check above must come first, since index selects the table entry. Index 16 takes 1
    // and 999 but refuses 0 and 1000; a refusal sets kInvalidValue and sends nothing.
    if (value < kInfoRanges[index].low || value > kInfoRanges[index].high) {
        t.lastError = kInvalidValue;
        return 0;
    }
    return SimpleCommand(t, machine, DeviceCommand::SetDeviceInfo, static_cast<uint16_t>(index),
                         static_cast<uint32_t>(value));
}

int GetDeviceStatus(CTerminal& t, uint32_t machine, int32_t index, int32_t* value) {
    Out(value, 0);
    if (!Verdict(t, MachineValid(machine) && index >= 1 && index <= 9)) return 0;
    return ReadValue(t, machine, DeviceCommand::GetDeviceStatus, index, value);
}

int GetDoorStatus(CTerminal& t, uint32_t machine, int32_t* status, int32_t* value) {
    if (!Verdict(t, MachineValid(machine))) return 0;
    Begin(t, machine);
    uint8_t first[4], second[4];
    // Here the two values come before the result word, so they must be read first or the exchange
    // would lose step. Unlike the other reads, nothing is cleared beforehand: if the second value
    // fails to arrive, status is already new and value is still the caller's.
    if (!SendCommand(t, DeviceCommand::GetDoorStatus, 0, 0) || !ReceiveData(t, first, 4)) return 0;
    Out(status, static_cast<int32_t>(platform::GetLe32(first)));
    if (!ReceiveData(t, second, 4)) return 0;
    Out(value, static_cast<int32_t>(platform::GetLe32(second)));
    // Both values stay with the caller even when the terminal then refuses.
    return Accepted(t) ? Done(t) : 0;
}

// The command must be 1 to 9; value is passed on without a range check, a negative one as its
// 32-bit pattern.
int SetDoorStatus(CTerminal& t, uint32_t machine, int32_t command, int32_t value) {
    if (!Verdict(t, MachineValid(machine) && command >= 1 && command <= 9)) return 0;
    return SimpleCommand(t, machine, DeviceCommand::SetDoorStatus, static_cast<uint16_t>(command),
                         static_cast<uint32_t>(value));
}

// The code must name a command that answers with a result and then 32 bytes, as GetProductCode and
// GetSerialNumber do. text must not be null.
int GetIdentityText(CTerminal& t, uint32_t machine, DeviceCommand code, std::u16string* text) {
    Begin(t, machine);
    // The 33rd byte stays zero, so a text that fills all 32 still ends.
    char bytes[33] = {};
    if (!SendCommand(t, code, 0, 0) || !Accepted(t) || !ReceiveData(t, bytes, 32)) return 0;
    *text = FromLegacy(std::string(bytes));
    return Done(t);
}

int GetCompanyName(CTerminal& t, uint32_t machine, std::u16string* text, int32_t* x, int32_t* y) {
    if (!Verdict(t, text && x && y)) return 0;
    Begin(t, machine);
    uint8_t name[66] = {};
    uint8_t extra[8];
    if (!SendCommand(t, DeviceCommand::GetCompanyName, 0, 0) || !Accepted(t) ||
        !ReceiveData(t, name, 64) || !ReceiveData(t, extra, 8))
        return 0;
    // The outputs change only after both blocks have arrived, so a broken exchange leaves all
    // three as they were.
    text->clear();
    // The name is sent low byte first, in at most 32 units; a zero unit ends it early, and a name
    // without one is taken whole.
    for (size_t i = 0; i < 32; ++i) {
        const char16_t c = static_cast<char16_t>(name[2 * i] | (name[2 * i + 1] << 8));
        if (!c) break;
        text->push_back(c);
    }
    *x = static_cast<int32_t>(platform::GetLe32(extra));
    *y = static_cast<int32_t>(platform::GetLe32(extra + 4));
    return Done(t);
}

int SetDeviceLongInfo(CTerminal& t, uint32_t machine, int32_t kind, const int32_t* table) {
    if (!Verdict(
            t, MachineValid(machine) && kind >= kFirstTableKind && kind <= kLastTableKind && table))
        return 0;
    // kind must be checked before this, as it decides the block's size and layout. The table is
    // packed before the exchange begins.
    std::vector<uint8_t> packed(PackedBytes(kind));
    PackTable(kind, table, packed.data());
    Begin(t, machine);
    // The terminal answers twice: once to the command, before the block may be sent, and once
    // after the block.
    if (!SendCommand(t, DeviceCommand::SetDeviceLongInfo, static_cast<uint16_t>(kind), 0) ||
        !Accepted(t) || !BulkSend(t, packed.data(), static_cast<uint32_t>(packed.size())) ||
        !Accepted(t))
        return 0;
    return Done(t);
}

int GetDeviceLongInfo(CTerminal& t, uint32_t machine, int32_t kind, int32_t* table) {
    if (!Verdict(
            t, MachineValid(machine) && kind >= kFirstTableKind && kind <= kLastTableKind && table))
        return 0;
    Begin(t, machine);
    // The caller's table changes only once the whole block has arrived.
    std::vector<uint8_t> packed(PackedBytes(kind));
    if (!SendCommand(t, DeviceCommand::GetDeviceLongInfo, static_cast<uint16_t>(kind), 0) ||
        !Accepted(t) || !BulkReceive(t, packed.data(), static_cast<uint32_t>(packed.size())))
        return 0;
    UnpackTable(kind, packed.data(), table);
    return Done(t);
}

}  // namespace sdk
