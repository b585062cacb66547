/*
 * Wraps the terminal SDK's functions as methods that take Qt strings and references and,
 * XML_ParseInt aside, return True or False. A method that names a machine, apart from
 * GetLastError, first takes a MachineUse for it, then calls the SDK and passes the result through
 * Bool. The XML helpers work on a document text alone. A log read can register a keeper, and an
 * upgrade a progress function, for the length of one call on the calling thread. After a False,
 * GetLastError gives the code that Unanswered and DeviceErrorText interpret.
 */
#include "data/device_control.h"

#include <map>

#include "data/machine_gate.h"
#include "platform/log_keeper.h"
#include "platform/pump.h"
#include "trv9qcom.h"
#include "trv9qpcdll.h"

namespace device {

namespace {

// Any nonzero SDK result becomes -1, so a 1 from the SDK still compares equal to True.
int32_t Bool(int32_t result) {
    return result ? True : False;
}
uint32_t M(int32_t machine) {
    return static_cast<uint32_t>(machine);
}
uint32_t U(int32_t userId) {
    return static_cast<uint32_t>(userId);
}

// The calling thread's keeper for the length of one read.
class KeeperFor {
  public:
    // Registers this object's address and keeps only a reference to the function, so both must
    // stay in place until the read returns.
    explicit KeeperFor(const LogKeeper& keep) : keep_(keep) {
        PlatformSetLogKeeper(&KeeperFor::Keep, this);
    }
    // Clears the registration rather than restoring an earlier one, so two of these must not be
    // nested on one thread: the outer read would go on without its keeper.
    ~KeeperFor() { PlatformSetLogKeeper(nullptr, nullptr); }
    KeeperFor(const KeeperFor&) = delete;
    KeeperFor& operator=(const KeeperFor&) = delete;

  private:
    // Static, because the registration takes a plain function and a context pointer; self is the
    // object the constructor passed in. The result is 1 when the function kept the records and 0
    // when it refused them.
    static int Keep(void* self, int, const int32_t* values, uint32_t count) {
        return static_cast<KeeperFor*>(self)->keep_(values, count) ? 1 : 0;
    }
    const LogKeeper& keep_;
};

// A text lent to the SDK for one call.
class Text {
  public:
    // The length counts UTF-16 units, not characters: two letters and one emoji outside the basic
    // plane make 4.
    explicit Text(const QString& s)
        : s_(PortoraAllocString(reinterpret_cast<const char16_t*>(s.utf16()),
                                static_cast<uint32_t>(s.size()))) {}
    // Frees whatever s_ holds by now, since through ptr() a call may have put another string
    // there.
    ~Text() { PortoraFreeString(s_); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    BSTR get() const { return s_; }
    BSTR* ptr() { return &s_; }
    // Takes the length from the string held now, not from the QString it began as, since a call
    // through ptr() may have replaced it.
    QString str() const {
        return QString::fromUtf16(s_, static_cast<qsizetype>(PortoraStringLength(s_)));
    }

  private:
    BSTR s_;
};

// The progress of the upgrade running on this thread; the SDK calls back on the caller's thread.
thread_local const std::function<void(int32_t)>* t_firmwareProgress = nullptr;

// Passes the percentage on to the function FirmwareUpgrade set for this thread. An empty one, as
// with the default argument, is skipped, since calling an empty std::function throws.
int32_t FirmwareProgress(int32_t, int32_t, int32_t percent, int32_t) {
    if (t_firmwareProgress && *t_firmwareProgress) (*t_firmwareProgress)(percent);
    return 0;
}

}  // namespace

// Reads what the SDK kept of the last call; no exchange, so no wait for a visit, and the
// calling thread's last call stays the one it was.
int32_t TRV9QPC::GetLastError(int32_t machine, int32_t& code) {
    return Bool(_GetLastError(M(machine), &code));
}

int32_t TRV9QPC::ConnectSerial(int32_t machine, int32_t port, int32_t baud) {
    const MachineUse use(machine);
    return Bool(_ConnectSerial(M(machine), port, baud));
}

int32_t TRV9QPC::ConnectTcpip(int32_t machine, QString& address, int32_t port, int32_t password) {
    const MachineUse use(machine);
    // Declared after use, so it is destroyed first: the string is freed before the use of the
    // machine ends.
    Text text(address);
    return Bool(_ConnectTcpip(M(machine), text.get(), port, password));
}

int32_t TRV9QPC::Disconnect(int32_t machine) {
    const MachineUse use(machine);
    return Bool(_Disconnect(M(machine)));
}

int32_t TRV9QPC::EnableDevice(int32_t machine, int32_t flag) {
    const MachineUse use(machine);
    return Bool(_EnableDevice(M(machine), flag));
}

// record must have room for kEnrollInts integers, 2864 / 4 = 716; only the pointer goes to the
// SDK, with no length to check against.
int32_t TRV9QPC::GetEnrollData(int32_t machine, int32_t userId, int32_t* record) {
    const MachineUse use(machine);
    return Bool(_GetEnrollData(M(machine), U(userId), record));
}

int32_t TRV9QPC::SetEnrollData(int32_t machine, int32_t userId, int32_t* record) {
    const MachineUse use(machine);
    return Bool(_SetEnrollData(M(machine), U(userId), record));
}

int32_t TRV9QPC::GetUserInfo(int32_t machine, int32_t userId, int32_t* info) {
    const MachineUse use(machine);
    return Bool(_GetUserInfo(M(machine), U(userId), info));
}

int32_t TRV9QPC::SetUserInfo(int32_t machine, int32_t userId, int32_t* info) {
    const MachineUse use(machine);
    return Bool(_SetUserInfo(M(machine), U(userId), info));
}

int32_t TRV9QPC::DeleteEnrollData(int32_t machine, int32_t userId) {
    const MachineUse use(machine);
    return Bool(_DeleteEnrollData(M(machine), U(userId)));
}

int32_t TRV9QPC::EmptyEnrollData(int32_t machine) {
    const MachineUse use(machine);
    return Bool(_EmptyEnrollData(M(machine)));
}

int32_t TRV9QPC::ReadAllUserID(int32_t machine) {
    const MachineUse use(machine);
    return Bool(_ReadAllUserID(M(machine)));
}

int32_t TRV9QPC::GetAllUserID(int32_t machine, int32_t& userId, int32_t* record) {
    const MachineUse use(machine);
    // The SDK fills an unsigned id, so a local takes it first. userId changes only on True; after
    // a False it keeps the value the caller had.
    uint32_t id = 0;
    const int32_t ok = Bool(_GetAllUserID(M(machine), &id, record));
    if (ok) userId = static_cast<int32_t>(id);
    return ok;
}

int32_t TRV9QPC::ReadSuperLogData(int32_t machine) {
    const MachineUse use(machine);
    return Bool(_ReadSuperLogData(M(machine)));
}

int32_t TRV9QPC::ReadSuperLogData(int32_t machine, const LogKeeper& keep) {
    const MachineUse use(machine);
    // Must come after use: destruction runs backwards, so the keeper is unregistered before the
    // use of the machine ends.
    const KeeperFor keeper(keep);
    return Bool(_ReadSuperLogData(M(machine)));
}

int32_t TRV9QPC::GetSuperLogData(int32_t machine, int32_t& value, int32_t& flag, int32_t& code,
                                 int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                                 int32_t& minute, int32_t& second) {
    const MachineUse use(machine);
    return Bool(_GetSuperLogData(M(machine), &value, &flag, &code, &year, &month, &day, &hour,
                                 &minute, &second));
}

int32_t TRV9QPC::StartReadSuperLogData(int32_t machine) {
    const MachineUse use(machine);
    return Bool(_StartReadSuperLogData(M(machine)));
}

int32_t TRV9QPC::EmptySuperLogData(int32_t machine) {
    const MachineUse use(machine);
    return Bool(_EmptySuperLogData(M(machine)));
}

int32_t TRV9QPC::ReadGeneralLogData(int32_t machine) {
    const MachineUse use(machine);
    return Bool(_ReadGeneralLogData(M(machine)));
}

int32_t TRV9QPC::ReadGeneralLogData(int32_t machine, const LogKeeper& keep) {
    const MachineUse use(machine);
    // Access records come as 12 integers each, management records as 9, so one keep function
    // cannot step through both alike: the third record starts at values[24] here and at values[18]
    // there.
    const KeeperFor keeper(keep);
    return Bool(_ReadGeneralLogData(M(machine)));
}

int32_t TRV9QPC::GetGeneralLogData(int32_t machine, int32_t& userId, int32_t& granted,
                                   int32_t& method, int32_t& doorMode, int32_t& funKey,
                                   int32_t& sensor, int32_t& year, int32_t& month, int32_t& day,
                                   int32_t& hour, int32_t& minute, int32_t& second) {
    const MachineUse use(machine);
    return Bool(_GetGeneralLogData(M(machine), &userId, &granted, &method, &doorMode, &funKey,
                                   &sensor, &year, &month, &day, &hour, &minute, &second));
}

int32_t TRV9QPC::StartReadGeneralLogData(int32_t machine) {
    const MachineUse use(machine);
    return Bool(_StartReadGeneralLogData(M(machine)));
}

int32_t TRV9QPC::EmptyGeneralLogData(int32_t machine) {
    const MachineUse use(machine);
    return Bool(_EmptyGeneralLogData(M(machine)));
}

int32_t TRV9QPC::ClearKeeperData(int32_t machine) {
    const MachineUse use(machine);
    return Bool(_ClearKeeperData(M(machine)));
}

int32_t TRV9QPC::GetDeviceStatus(int32_t machine, int32_t index, int32_t& value) {
    const MachineUse use(machine);
    return Bool(_GetDeviceStatus(M(machine), index, &value));
}

int32_t TRV9QPC::GetDeviceInfo(int32_t machine, int32_t index, int32_t& value) {
    const MachineUse use(machine);
    return Bool(_GetDeviceInfo(M(machine), index, &value));
}

int32_t TRV9QPC::SetDeviceInfo(int32_t machine, int32_t index, int32_t value) {
    const MachineUse use(machine);
    return Bool(_SetDeviceInfo(M(machine), index, value));
}

int32_t TRV9QPC::GetDeviceLongInfo(int32_t machine, int32_t kind, int32_t* table) {
    const MachineUse use(machine);
    return Bool(_GetDeviceLongInfo(M(machine), kind, table));
}

int32_t TRV9QPC::SetDeviceLongInfo(int32_t machine, int32_t kind, int32_t* table) {
    const MachineUse use(machine);
    return Bool(_SetDeviceLongInfo(M(machine), kind, table));
}

int32_t TRV9QPC::GetDoorStatus(int32_t machine, int32_t& status, int32_t& value) {
    const MachineUse use(machine);
    return Bool(_GetDoorStatus(M(machine), &status, &value));
}

int32_t TRV9QPC::SetDoorStatus(int32_t machine, int32_t command, int32_t value) {
    const MachineUse use(machine);
    return Bool(_SetDoorStatus(M(machine), command, value));
}

int32_t TRV9QPC::GetDeviceTime(int32_t machine, int32_t& year, int32_t& month, int32_t& day,
                               int32_t& hour, int32_t& minute, int32_t& second, int32_t& weekday) {
    const MachineUse use(machine);
    return Bool(_GetDeviceTime(M(machine), &year, &month, &day, &hour, &minute, &second, &weekday));
}

int32_t TRV9QPC::SetDeviceTime(int32_t machine) {
    const MachineUse use(machine);
    return Bool(_SetDeviceTime(M(machine)));
}

int32_t TRV9QPC::FirmwareUpgrade(int32_t machine, const QString& path,
                                 const std::function<void(int32_t percent)>& progress) {
    const MachineUse use(machine);
    Text file(path);
    // An upgrade started from inside a progress call overwrites the pointer, so the earlier one is
    // put back once the SDK returns. The pointer refers to the caller's function, which outlives
    // the call, even when it is the default temporary.
    const auto* outer = t_firmwareProgress;
    t_firmwareProgress = &progress;
    const int32_t ok = Bool(_FirmwareUpgrade(M(machine), file.get(), FirmwareProgress, 0));
    t_firmwareProgress = outer;
    return ok;
}

int32_t TRV9QPC::SetUserName(int32_t machine, int32_t userId, QString& name) {
    const MachineUse use(machine);
    Text text(name);
    // ptr() lets the SDK replace the string, but nothing is copied back, so name stays as the
    // caller passed it.
    return Bool(_SetUserName(M(machine), U(userId), text.ptr()));
}

int32_t TRV9QPC::GeneralOperationXML(int32_t machine, QString& document) {
    const MachineUse use(machine);
    Text text(document);
    const int32_t ok = Bool(_GeneralOperationXML(M(machine), text.ptr()));
    if (ok) document = text.str();
    return ok;
}

int32_t TRV9QPC::XML_ParseInt(QString& document, const QString& tag) {
    Text text(document), name(tag);
    // The parsed number itself is returned, so it does not go through Bool, which would turn 5
    // into -1. document is left unchanged.
    return _XML_ParseInt(text.ptr(), name.get());
}

int32_t TRV9QPC::XML_AddInt(QString& document, const QString& tag, int32_t value) {
    Text text(document), name(tag);
    const int32_t ok = Bool(_XML_AddInt(text.ptr(), name.get(), value));
    // Copied back only on True, so a failed add leaves the document as it was before the call.
    if (ok) document = text.str();
    return ok;
}

int32_t TRV9QPC::XML_AddString(QString& document, const QString& tag, const QString& value) {
    Text text(document), name(tag), content(value);
    const int32_t ok = Bool(_XML_AddString(text.ptr(), name.get(), content.get()));
    if (ok) document = text.str();
    return ok;
}

int32_t TRV9QPC::GetPhotoLogData(int32_t machine, int32_t& userId, int32_t& year, int32_t& month,
                                 int32_t& day, int32_t& hour, int32_t& minute, int32_t& second,
                                 int32_t& size, int32_t* buffer) {
    const MachineUse use(machine);
    return Bool(_GetPhotoLogData(M(machine), U(userId), year, month, day, hour, minute, second,
                                 &size, buffer));
}

int32_t TRV9QPC::Restart(int32_t machine) {
    const MachineUse use(machine);
    return Bool(_Restart(M(machine)));
}

int32_t TRV9QPC::SetEnrollDataString(int32_t machine, int32_t userId, int32_t* record,
                                     QString& text) {
    const MachineUse use(machine);
    Text card(text);
    return Bool(_SetEnrollDataString(M(machine), U(userId), record, card.ptr()));
}

// The code counts only together with the time. Unless the program is closing, kNotReceived gives
// true after a call that ran for TRV9QCOM_COMMAND_TIMEOUT_MS or longer and false after a shorter
// one, while kNotDone gives false however long the call took. Ask before this thread makes another
// exchange, because LastCallMs speaks of the latest one.
bool Unanswered(int32_t code) {
    // A closing program cuts every wait: nothing is tried again then either. The codes are of
    // an exchange the terminal did not complete, or of a link it broke that could not be made
    // again.
    return (code == kReconnectFailed || code == kNotSent || code == kNotReceived) &&
           (LastCallMs() >= TRV9QCOM_COMMAND_TIMEOUT_MS || PlatformCancelled());
}

QString DeviceErrorText(int32_t code) {
    static const std::map<int32_t, const char*> texts = {
        {kDeviceOk, "OK"},
        {kComPortOpen, "Can 't open com port"},
        {kComPortSet, "Can 't set com port"},
        {kSocketCreate, "Error in creating socket"},
        {kSocketOption, "Error in setting socket option"},
        {kConnectFailed, "Error in connecting"},
        {kReconnectFailed, "Error in reconnecting"},
        {kLoginRefused, "The Password (or the machine ID) is incorrect"},
        {kSocketMemory, "Error in allocating memory in socket dll"},
        {kNotSent, "Can 't send data to device"},
        {kNotReceived, "Can 't read data from device"},
        {kBadParameter, "Error in parameter"},
        {kInvalidData, "Invalid Data"},
        {kDataScope, "The scope of data is incorrect"},
        {kNotDone, "Can't operate the device properly (or none data)"},
        {kAllRead, "All data have been read"},
        {kDoubleAccess, "Double access to FP(or CARD) data"},
        {kDeviceMemory, "Error in allocating memory in device"},
    };
    const auto it = texts.find(code);
    // A code missing from the table, such as 9, gives a null string, which isEmpty() reports as
    // empty; kDeviceOk does have a text, "OK".
    return it == texts.end() ? QString() : QString::fromLatin1(it->second);
}

}  // namespace device
