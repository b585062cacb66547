// An in-memory terminal behind a FakeTerminal: users with enrolment records, user info,
// names and privileges, access and management logs with photos and the "new records" mark
// that a read's acknowledgement moves, and a clock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/fake_terminal.h"

namespace fake {

constexpr size_t kEnrollRecordSize = 2864;
constexpr size_t kEnrollTextSize = 2884;
constexpr size_t kEnrollCardTextSize = 17;

// The commands a FakeDevice answers, by what the terminal does for each. Its own table: a code
// the PC side got wrong must not turn right here by sharing the PC's names.
enum class DeviceCommand : uint16_t {
    EnableDevice = 0x101,   // back to the terminal's own use
    DisableDevice = 0x102,  // reserved for the PC
    ReadEnrollRecord = 0x103,
    WriteEnrollRecord = 0x104,
    ReadUserInfo = 0x105,  // the user's info word
    WriteUserInfo = 0x106,
    DeleteUser = 0x107,
    DeleteAllUsers = 0x108,
    ReadUserList = 0x109,  // 8-byte entries: id, privilege, flags
    SetPrivilege = 0x10A,
    ReadSuperLog = 0x10B,  // the records after the mark; the PC's count moves the mark
    DeleteReadSuperLog = 0x10C,
    RewindSuperLog = 0x10D,  // the mark back to the first record
    EmptySuperLog = 0x10E,
    ReadAccessLog = 0x10F,
    DeleteReadAccessLog = 0x110,
    RewindAccessLog = 0x111,
    EmptyAccessLog = 0x112,
    ClearAll = 0x113,  // users and both logs
    ReadProductCode = 0x114,
    ReadSerialNumber = 0x115,
    ReadStatus = 0x116,  // a counter by index
    ReadInfo = 0x117,    // a setting by index
    WriteInfo = 0x118,
    ReadRuleTable = 0x119,
    WriteRuleTable = 0x11A,
    ReadDoor = 0x11B,
    DoorCommand = 0x11C,
    ReadClock = 0x11D,
    WriteClock = 0x11E,
    PowerOff = 0x11F,
    ReadAllEnrollRecords = 0x120,
    WriteEnrollRecords = 0x121,
    ReadUserName = 0x122,
    WriteUserName = 0x123,
    ReadCompany = 0x124,       // name, then its position
    ReadPhoto = 0x127,         // the photo of an access record
    XmlOperation = 0x200,      // a general operation as an XML request and answer
    ReadSetupRecord = 0x502,   // the settings record, sent before the result
    WriteSetupRecord = 0x503,  // p16 0: initialise all data as well
    TemplateBatch = 0x504,     // remaining count and batch size, then the batches
    Restart = 0x510,
    WriteResource = 0x511,
    WriteMac = 0x513,
    AdjustSensor = 0x514,
    WriteTouchKeys = 0x531,
};

constexpr uint16_t Code(DeviceCommand c) {
    return static_cast<uint16_t>(c);
}

class FakeDevice {
  public:
    // Installs the terminal side of every user, log and clock command on terminal.
    explicit FakeDevice(FakeTerminal& terminal);

    // Users. A user's list flags come from its enrolment record's flag words.
    void PutUser(uint32_t id, const Bytes& enroll, uint8_t privilege = 0);
    bool HasUser(uint32_t id) const;
    Bytes Enroll(uint32_t id) const;
    uint32_t InfoWord(uint32_t id) const;
    void SetInfoWord(uint32_t id, uint32_t word);
    std::u16string Name(uint32_t id) const;
    void SetName(uint32_t id, const std::u16string& name);
    uint8_t Privilege(uint32_t id) const;
    size_t UserCount() const;
    // Replaces the list the terminal reports (8-byte entries) with these, until cleared.
    void SetRawUserList(std::optional<std::vector<Bytes>> entries);
    // The next enrolment write is refused with this reason (0: accepted).
    void RefuseNextEnroll(uint32_t reason);
    // The next n enrolment writes are refused with this reason.
    void RefuseNextEnrolls(uint32_t n, uint32_t reason);
    // On: enrolment writes come in their 2884-byte text form (record bytes 0-31, 17 bytes of
    // card text, record bytes 32-2863, 3 zero bytes); the record is kept as usual and the
    // write as it came.
    void SetEnrollTextForm(bool on);
    Bytes EnrollText(uint32_t id) const;  // the last text-form write of the user

    // Logs: records of 12 bytes. A read reports those after the mark; its acknowledgement
    // moves the mark by the count it carries.
    void AddAccessRecord(const Bytes& record);
    void AddSuperRecord(const Bytes& record);
    size_t UnreadAccess() const;
    size_t UnreadSuper() const;
    std::vector<uint32_t> Acknowledgements() const;  // counts the PC sent back, in order
    // The next `reads` reads of this log (ReadAccessLog or ReadSuperLog) that hand over records
    // close the connection with their last frame: the PC has every record, and its
    // acknowledgement never reaches the terminal, which keeps them to send again.
    void CloseBeforeAcknowledgement(DeviceCommand read, uint32_t reads = 1);
    // Runs on the terminal's session thread as each acknowledgement has moved its log's mark.
    void OnAcknowledgement(std::function<void(uint32_t count)> seen);
    void SetPhoto(uint32_t userId, uint32_t seconds, const Bytes& jpeg);

    // The next answer to this command announces count and sends nothing more; for the photo
    // command (ReadPhoto), a photo of that size filled with 0xAB.
    void AnnounceOnce(uint16_t code, uint32_t count);

    // Settings and counters by index, the door, identity texts.
    void SetInfo(int index, int32_t value);
    int32_t Info(int index) const;
    void SetStatus(int index, int32_t value);
    // GetDoorStatus answers with these; door commands are recorded as (command, value).
    void SetDoor(int32_t status, int32_t value);
    std::vector<std::pair<int32_t, int32_t>> DoorCommands() const;
    void SetIdentity(const std::string& productCode, const std::string& serialNumber,
                     const std::u16string& company, int32_t x, int32_t y);

    // Rule tables by kind, kept packed exactly as sent.
    Bytes Table(int kind) const;

    // General operations. "GetLockStatus" answers with a "DoorSensor" element (SetDoorSensor),
    // "FinishEventTransaction" with an "ErrorMessage" of "Success"; any other request gets
    // what the scripted answer returns (nothing set: an "ErrorMessage" of "Unknown").
    void SetDoorSensor(int32_t value);
    void SetXmlAnswer(std::function<std::string(const std::string& request)> answer);
    std::vector<std::string> XmlRequests() const;  // as received, without the padding zero

    // The settings record (483 bytes) and the p16 of the last write, -1 before any. Until one
    // is set or written, the record is zero but for the terminal's machine ID (offset 308),
    // the address (312) and port (328) it listens on. A write whose TCP port is 0 keeps the
    // port.
    void SetSetupRecord(const Bytes& record);
    Bytes SetupRecord() const;
    int SetupWriteP16() const;

    // Uploads of the initial-setting tool (resource, templates) and its small writes
    // (MAC address, touch keys): what arrived for a command, each data block as it came, in
    // order. The segment size the terminal asks for (or the template batch size) and the
    // template count it still wants are settable; 0 or an oversize value tests the PC's guard.
    void SetSegmentSize(uint32_t size);
    void SetTemplatesWanted(uint32_t count);
    std::vector<Bytes> Received(uint16_t code) const;

    uint32_t Clock() const;  // Seconds2000
    void SetClock(uint32_t seconds);
    bool Enabled() const;
    std::vector<uint16_t> SimpleCommands() const;  // codes of the single-result commands seen

  private:
    struct User {
        Bytes enroll = Bytes(kEnrollRecordSize, 0);
        Bytes enrollText;
        uint32_t infoWord = 0;
        std::u16string name;
        uint8_t privilege = 0;
    };
    struct Log {
        Bytes records;    // 12 bytes each, oldest first
        size_t mark = 0;  // records before it were read and acknowledged
        size_t Count() const { return records.size() / 12; }
    };
    void Install(FakeTerminal& terminal);
    void InstallSettings(FakeTerminal& terminal);
    void InstallSetupRecord(FakeTerminal& terminal);
    Bytes CurrentSetupRecord() const;  // under mu_
    void InstallToolUploads(FakeTerminal& terminal);
    bool Upload(Session& s, uint16_t code, size_t total, uint32_t segment);
    void Keep(uint16_t code, const Bytes& bytes);
    std::string AnswerXml(const std::string& request);
    void InstallLog(FakeTerminal& terminal, DeviceCommand read, DeviceCommand del,
                    DeviceCommand rewind, DeviceCommand empty, Log FakeDevice::*log);
    void Simple(FakeTerminal& terminal, DeviceCommand command,
                std::function<int16_t(const Command&)> act);
    std::optional<uint32_t> TakeAnnouncement(DeviceCommand command);
    bool TakeCloseBeforeAck(DeviceCommand read);
    Bytes ListEntries() const;
    static uint8_t ManagerFlag(const Bytes& record);

    FakeTerminal& terminal_;
    mutable std::mutex mu_;
    std::map<uint32_t, User> users_;
    std::optional<std::vector<Bytes>> rawList_;
    uint32_t refuseReason_ = 0;
    uint32_t refuseCount_ = 0;
    bool enrollTextForm_ = false;
    Log access_, super_;
    std::vector<uint32_t> acks_;
    std::function<void(uint32_t)> onAck_;
    std::map<std::pair<uint32_t, uint32_t>, Bytes> photos_;
    std::map<uint16_t, uint32_t> announce_;
    std::map<uint16_t, uint32_t> closeBeforeAck_;
    std::map<int, int32_t> info_, status_;
    std::pair<int32_t, int32_t> door_{1, 0};
    std::vector<std::pair<int32_t, int32_t>> doorCommands_;
    std::string productCode_, serialNumber_;
    std::u16string company_;
    int32_t companyX_ = 0, companyY_ = 0;
    std::map<int, Bytes> tables_;
    int32_t doorSensor_ = 0;
    std::function<std::string(const std::string&)> xmlAnswer_;
    std::vector<std::string> xmlRequests_;
    uint32_t clock_ = 0;
    bool enabled_ = true;
    Bytes setupRecord_;
    int setupWriteP16_ = -1;
    uint32_t segmentSize_ = 1024;
    uint32_t templatesWanted_ = 0;
    std::map<uint16_t, std::vector<Bytes>> received_;
    std::vector<uint16_t> simple_;
};

}  // namespace fake
