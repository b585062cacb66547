// The exported functions: each finds its terminal and runs its operation. An unregistered
// machine number gives 0 and records nothing, since there is no terminal to hold an error.
#include <cstring>
#include <string>

#include "exchange.h"
#include "export_helpers.h"
#include "operations.h"
#include "trv9qpcdll.h"

using namespace sdk;
using namespace sdk::exports;

extern "C" {

// The entry is created before the connect runs, so the operation has a place for its error. It
// stays registered only when the connect succeeds.
SDK_EXPORT int32_t _ConnectSerial(uint32_t machine, int32_t port, int32_t baud) {
    return ConnectExport(machine,
                         [&](CTerminal& t) { return ConnectSerial(t, machine, port, baud); });
}

SDK_EXPORT int32_t _ConnectTcpip(uint32_t machine, BSTR address, int32_t port, int32_t password) {
    return ConnectExport(machine, [&](CTerminal& t) {
        return ConnectTcpip(t, machine, FromBstr(address), port, password);
    });
}

// The link is closed while the entry still exists, then the entry goes. The result of Disconnect
// is not looked at: a registered machine gives 1, an unregistered one 0.
SDK_EXPORT int32_t _Disconnect(uint32_t machine) {
    const TerminalRef t = FindTerminal(machine);
    if (!t) return 0;
    Disconnect(*t, machine);
    RemoveTerminal(machine);
    return 1;
}

SDK_EXPORT int32_t _EnableDevice(uint32_t machine, int32_t flag) {
    return OnTerminal(machine, [&](CTerminal& t) { return EnableDevice(t, machine, flag); });
}

// The code starts as kNotDone, so a caller who ignores the return value still reads a defined
// number. A return of 0 does not mean the code is useless: after a failed connect it holds that
// connect's reason.
SDK_EXPORT int32_t _GetLastError(uint32_t machine, int32_t* code) {
    Out(code, kNotDone);
    const TerminalRef t = FindTerminal(machine);
    if (!t) {
        // A failed connect removed its entry; its reason stays readable.
        int32_t reason = 0;
        if (code && FailedConnectCode(machine, &reason)) *code = reason;
        return 0;
    }
    Out(code, t->lastError);
    return 1;
}

SDK_EXPORT void _DotNET(void) {
    SetDotNetMode();
}
// The lock stays held after this call returns, so every call needs a matching _LeaveGlobalLock,
// also on the caller's error paths.
SDK_EXPORT void _EnterGlobalLock(void) {
    GlobalLock().lock();
}
SDK_EXPORT void _LeaveGlobalLock(void) {
    GlobalLock().unlock();
}

// One command and one result phase: 1 comes back only when the terminal answered with a nonzero
// result. The other exports built on SimpleExport behave the same way.
SDK_EXPORT int32_t _ClearKeeperData(uint32_t machine) {
    return SimpleExport(machine, DeviceCommand::ClearKeeperData);
}

SDK_EXPORT int32_t _PowerOffDevice(uint32_t machine) {
    return SimpleExport(machine, DeviceCommand::PowerOffDevice);
}

// Takes the same path as SimpleExport, so it waits for the terminal's answer to the command before
// it returns.
SDK_EXPORT int32_t _Restart(uint32_t machine) {
    return OnTerminal(
        machine, [&](CTerminal& t) { return SimpleCommand(t, machine, DeviceCommand::Restart); });
}

SDK_EXPORT int32_t _GetEnrollData(uint32_t machine, uint32_t userId, void* record) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return GetEnrollData(t, machine, userId, Bytes(Indirect(record)));
    });
}

SDK_EXPORT int32_t _SetEnrollData(uint32_t machine, uint32_t userId, void* record) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return SetEnrollData(t, machine, userId, Bytes(Indirect(record)));
    });
}

// A null cardText is refused with kBadArgument before anything is sent; Verdict returns false
// there, so the result is 0. The card text is allocated and stored only on success, so after a
// failure the caller's string is as it was.
SDK_EXPORT int32_t _GetEnrollDataString(uint32_t machine, uint32_t userId, void* record,
                                        BSTR* cardText) {
    return OnTerminal(machine, [&](CTerminal& t) {
        std::u16string card;
        if (!cardText) return Verdict(t, false) ? 1 : 0;
        const int ok = GetEnrollDataString(t, machine, userId, Bytes(Indirect(record)), &card);
        if (ok) *cardText = ToBstr(card);
        return ok;
    });
}

// Unlike the getter, a null cardText is no error here: it is passed on as an empty text, just as a
// null string behind the pointer is.
SDK_EXPORT int32_t _SetEnrollDataString(uint32_t machine, uint32_t userId, void* record,
                                        BSTR* cardText) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return SetEnrollDataString(t, machine, userId, Bytes(Indirect(record)),
                                   cardText ? FromBstr(*cardText) : u"");
    });
}

SDK_EXPORT int32_t _GetUserInfo(uint32_t machine, uint32_t userId, void* info) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return GetUserInfo(t, machine, userId, static_cast<int32_t*>(Indirect(info)));
    });
}

SDK_EXPORT int32_t _SetUserInfo(uint32_t machine, uint32_t userId, void* info) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return SetUserInfo(t, machine, userId, static_cast<const int32_t*>(Indirect(info)));
    });
}

// The unnamed last parameter is ignored; results go only into record.
SDK_EXPORT int32_t _GetUserInfoString(uint32_t machine, uint32_t userId, void* record, void*) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return GetUserInfoString(t, machine, userId, Bytes(Indirect(record)));
    });
}

// The two pointers are treated differently: record goes through Indirect, value is used as it is.
// Keep that difference, since callers pass their arguments to match it.
SDK_EXPORT int32_t _SetUserInfoString(uint32_t machine, uint32_t userId, void* record,
                                      void* value) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return SetUserInfoString(t, machine, userId, Bytes(Indirect(record)), Bytes(value));
    });
}

SDK_EXPORT int32_t _GetUserName(uint32_t machine, uint32_t userId, BSTR* name) {
    return OnTerminal(machine, [&](CTerminal& t) {
        std::u16string text;
        // A null name is passed on as a null text so that the operation itself can refuse it. The
        // next line writes through name without a test and so depends on GetUserName returning 0
        // in that case.
        const int ok = GetUserName(t, machine, userId, name ? &text : nullptr);
        if (ok) *name = ToBstr(text);
        return ok;
    });
}

// Three cases are kept apart. A null pointer is refused with kBadArgument, a null string behind
// the pointer reaches SetUserName as nullptr, and an empty string reaches it as a pointer to an
// empty text.
SDK_EXPORT int32_t _SetUserName(uint32_t machine, uint32_t userId, BSTR* name) {
    return OnTerminal(machine, [&](CTerminal& t) {
        if (!name) return Verdict(t, false) ? 1 : 0;
        const std::u16string text = FromBstr(*name);
        return SetUserName(t, machine, userId, *name ? &text : nullptr);
    });
}

SDK_EXPORT int32_t _ModifyPrivilege(uint32_t machine, uint32_t userId, uint32_t privilege) {
    return OnTerminal(machine,
                      [&](CTerminal& t) { return ModifyPrivilege(t, machine, userId, privilege); });
}

SDK_EXPORT int32_t _DeleteEnrollData(uint32_t machine, uint32_t userId) {
    return OnTerminal(machine, [&](CTerminal& t) { return DeleteEnrollData(t, machine, userId); });
}

SDK_EXPORT int32_t _EmptyEnrollData(uint32_t machine) {
    return SimpleExport(machine, DeviceCommand::EmptyEnrollData);
}

SDK_EXPORT int32_t _ReadAllUserID(uint32_t machine) {
    return OnTerminal(machine, [&](CTerminal& t) { return ReadAllUserID(t, machine); });
}

SDK_EXPORT int32_t _GetAllUserID(uint32_t machine, uint32_t* userId, void* record) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return GetAllUserID(t, machine, userId, Bytes(Indirect(record)));
    });
}

// The callback and its user value are handed on untouched, so progress runs inside this call and
// must stay valid until it returns.
SDK_EXPORT int32_t _ReadAllEnrollData(uint32_t machine, int32_t* count, SdkBulkProgress progress,
                                      int32_t user) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return ReadAllEnrollData(t, machine, count, progress, user);
    });
}

// Here and in _SetEnrollDataToIndex record is used directly, without the Indirect step of
// _GetEnrollData, so the pointer must be the address of the record itself.
SDK_EXPORT int32_t _GetEnrollDataFromIndex(uint32_t machine, int32_t index, uint32_t* userId,
                                           void* record) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return GetEnrollDataFromIndex(t, machine, index, userId, Bytes(record));
    });
}

SDK_EXPORT int32_t _SetEnrollDataToIndex(uint32_t machine, int32_t index, uint32_t userId,
                                         void* record) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return SetEnrollDataToIndex(t, machine, index, userId, Bytes(record));
    });
}

SDK_EXPORT int32_t _WriteAllEnrollData(uint32_t machine, int32_t count, SdkBulkProgress progress,
                                       int32_t user) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return WriteAllEnrollData(t, machine, count, progress, user);
    });
}

// The flag of ReadLog picks the log: false for this one, true for the general log.
SDK_EXPORT int32_t _ReadSuperLogData(uint32_t machine) {
    return OnTerminal(machine, [&](CTerminal& t) { return ReadLog(t, machine, false); });
}

SDK_EXPORT int32_t _GetSuperLogData(uint32_t machine, int32_t* id, int32_t* flag, int32_t* code,
                                    int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                                    int32_t* minute, int32_t* second) {
    return OnTerminal(machine, [&](CTerminal& t) {
        SuperLogValues v;
        if (!GetSuperLogData(t, machine, &v)) return 0;
        // The order of this array must match the order of SuperLogValues: v[0] goes to id, v[3] to
        // year, v[8] to second. The loop runs over v.size(), so a value added there needs a
        // pointer here. Null pointers are skipped by Out, so a caller may leave out fields.
        int32_t* const out[] = {id, flag, code, year, month, day, hour, minute, second};
        for (size_t i = 0; i < v.size(); ++i) Out(out[i], v[i]);
        return 1;
    });
}

SDK_EXPORT int32_t _StartReadSuperLogData(uint32_t machine) {
    return SimpleExport(machine, DeviceCommand::StartReadSuperLogData);
}

SDK_EXPORT int32_t _DeleteReadSuperLogData(uint32_t machine) {
    return SimpleExport(machine, DeviceCommand::DeleteReadSuperLogData);
}

SDK_EXPORT int32_t _EmptySuperLogData(uint32_t machine) {
    return SimpleExport(machine, DeviceCommand::EmptySuperLogData);
}

SDK_EXPORT int32_t _ReadGeneralLogData(uint32_t machine) {
    return OnTerminal(machine, [&](CTerminal& t) { return ReadLog(t, machine, true); });
}

SDK_EXPORT int32_t _GetGeneralLogData(uint32_t machine, int32_t* userId, int32_t* granted,
                                      int32_t* method, int32_t* doorMode, int32_t* funNumber,
                                      int32_t* sensor, int32_t* year, int32_t* month, int32_t* day,
                                      int32_t* hour, int32_t* minute, int32_t* second) {
    return OnTerminal(machine, [&](CTerminal& t) {
        GeneralLogValues v;
        if (!GetGeneralLogData(t, machine, &v)) return 0;
        // Same pairing by position as in _GetSuperLogData, with twelve entries: v[0] goes to
        // userId, v[5] to sensor and v[6] to year.
        int32_t* const out[] = {userId, granted, method, doorMode, funNumber, sensor,
                                year,   month,   day,    hour,     minute,    second};
        for (size_t i = 0; i < v.size(); ++i) Out(out[i], v[i]);
        return 1;
    });
}

SDK_EXPORT int32_t _StartReadGeneralLogData(uint32_t machine) {
    return SimpleExport(machine, DeviceCommand::StartReadGeneralLogData);
}

SDK_EXPORT int32_t _DeleteReadGeneralLogData(uint32_t machine) {
    return SimpleExport(machine, DeviceCommand::DeleteReadGeneralLogData);
}

SDK_EXPORT int32_t _EmptyGeneralLogData(uint32_t machine) {
    return SimpleExport(machine, DeviceCommand::EmptyGeneralLogData);
}

SDK_EXPORT int32_t _GetPhotoLogData(uint32_t machine, uint32_t userId, int32_t year, int32_t month,
                                    int32_t day, int32_t hour, int32_t minute, int32_t second,
                                    int32_t* size, void* buffer) {
    return OnTerminal(machine, [&](CTerminal& t) {
        // DateTime counts years from 2000, so 2024 becomes 24. Nothing is checked here: 1999 would
        // go on as -1, and the operation has to judge it.
        const DateTime when{year - 2000, month, day, hour, minute, second};
        return GetPhotoLogData(t, machine, userId, when, size, Bytes(Indirect(buffer)));
    });
}

SDK_EXPORT int32_t _GetDeviceTime(uint32_t machine, int32_t* year, int32_t* month, int32_t* day,
                                  int32_t* hour, int32_t* minute, int32_t* second,
                                  int32_t* weekday) {
    return OnTerminal(machine, [&](CTerminal& t) {
        DateTime now;
        int32_t wd = 0;
        // On failure none of the caller's variables is touched. On success the year is turned back
        // to the full number, 24 to 2024, the reverse of the step in _GetPhotoLogData.
        if (!GetDeviceTime(t, machine, &now, &wd)) return 0;
        Out(year, now.year + 2000);
        Out(month, now.month);
        Out(day, now.day);
        Out(hour, now.hour);
        Out(minute, now.minute);
        Out(second, now.second);
        Out(weekday, wd);
        return 1;
    });
}

// Takes no time from the caller; the operation gets only the terminal and its number.
SDK_EXPORT int32_t _SetDeviceTime(uint32_t machine) {
    return OnTerminal(machine, [&](CTerminal& t) { return SetDeviceTime(t, machine); });
}

}  // extern "C"
