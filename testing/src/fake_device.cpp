/*
 * Holds a terminal's contents in memory (users, two logs, clock, settings, rule tables, photos)
 * and answers the PC's commands from them. The constructor installs one handler per command on the
 * FakeTerminal; a handler acknowledges or refuses, then trades data and result frames through its
 * Session. Tests fill and inspect the same state through the setters and getters, so mu_ guards
 * it, and the handlers copy what they need under the lock and send after releasing it. Hooks armed
 * by a test (announcements, enrolment refusals, closes before an acknowledgement) bend the next
 * matching exchanges and are used up by them.
 */
#include "testing/fake_device.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "little_endian.h"
#include "platform/byte_order.h"
#include "terminal_codec.h"

namespace fake {

FakeDevice::FakeDevice(FakeTerminal& terminal) : terminal_(terminal) {
    // The handlers capture this, so the device must stay alive as long as the terminal can still
    // run them.
    Install(terminal);
}

// Adds the user or overwrites the record and privilege of one already held, leaving that user's
// name, info word and text form as they were.
void FakeDevice::PutUser(uint32_t id, const Bytes& enroll, uint8_t privilege) {
    std::lock_guard lock(mu_);
    User& u = users_[id];
    u.enroll = enroll;
    // Cut or padded with zeros to the exact record size, because ListEntries reads the leading
    // words and ReadEnrollRecord sends the record whole.
    u.enroll.resize(kEnrollRecordSize);
    u.privilege = privilege;
}

bool FakeDevice::HasUser(uint32_t id) const {
    std::lock_guard lock(mu_);
    return users_.contains(id);
}

// An empty result means the user is not held; the ReadEnrollRecord handler refuses on exactly
// that.
Bytes FakeDevice::Enroll(uint32_t id) const {
    std::lock_guard lock(mu_);
    auto it = users_.find(id);
    return it == users_.end() ? Bytes{} : it->second.enroll;
}

uint32_t FakeDevice::InfoWord(uint32_t id) const {
    std::lock_guard lock(mu_);
    auto it = users_.find(id);
    return it == users_.end() ? 0 : it->second.infoWord;
}

void FakeDevice::SetInfoWord(uint32_t id, uint32_t word) {
    std::lock_guard lock(mu_);
    // The subscript creates an entry for an id not yet held, so HasUser and UserCount count it
    // from then on.
    users_[id].infoWord = word;
}

std::u16string FakeDevice::Name(uint32_t id) const {
    std::lock_guard lock(mu_);
    auto it = users_.find(id);
    return it == users_.end() ? u"" : it->second.name;
}

void FakeDevice::SetName(uint32_t id, const std::u16string& name) {
    std::lock_guard lock(mu_);
    users_[id].name = name;
}

uint8_t FakeDevice::Privilege(uint32_t id) const {
    std::lock_guard lock(mu_);
    auto it = users_.find(id);
    return it == users_.end() ? 0 : it->second.privilege;
}

size_t FakeDevice::UserCount() const {
    std::lock_guard lock(mu_);
    return users_.size();
}

// While a list is set, ListEntries sends these bytes in place of entries built from users_;
// nullopt goes back to the built ones.
void FakeDevice::SetRawUserList(std::optional<std::vector<Bytes>> entries) {
    std::lock_guard lock(mu_);
    rawList_ = std::move(entries);
}

void FakeDevice::RefuseNextEnroll(uint32_t reason) {
    // No lock is taken here, since RefuseNextEnrolls takes it.
    RefuseNextEnrolls(reason == 0 ? 0 : 1, reason);
}

// Arms the next n single-record writes to fail with this reason. With n = 2 and reason 5, two
// writes are answered 0 with 5 and the third is stored. A reason of 0 disarms whatever was set.
void FakeDevice::RefuseNextEnrolls(uint32_t n, uint32_t reason) {
    std::lock_guard lock(mu_);
    refuseReason_ = reason;
    refuseCount_ = reason == 0 ? 0 : n;
}

void FakeDevice::SetEnrollTextForm(bool on) {
    std::lock_guard lock(mu_);
    enrollTextForm_ = on;
}

Bytes FakeDevice::EnrollText(uint32_t id) const {
    std::lock_guard lock(mu_);
    auto it = users_.find(id);
    return it == users_.end() ? Bytes{} : it->second.enrollText;
}

void FakeDevice::AddAccessRecord(const Bytes& record) {
    std::lock_guard lock(mu_);
    // Records lie back to back in one byte array and are found by index * 12, so each one added
    // must be exactly 12 bytes.
    access_.records.insert(access_.records.end(), record.begin(), record.end());
}

void FakeDevice::AddSuperRecord(const Bytes& record) {
    std::lock_guard lock(mu_);
    super_.records.insert(super_.records.end(), record.begin(), record.end());
}

size_t FakeDevice::UnreadAccess() const {
    std::lock_guard lock(mu_);
    // The mark counts the records already read. It never passes Count(): acknowledgements are
    // clamped to it, and deleting, rewinding and emptying set it to 0.
    return access_.Count() - access_.mark;
}

size_t FakeDevice::UnreadSuper() const {
    std::lock_guard lock(mu_);
    return super_.Count() - super_.mark;
}

std::vector<uint32_t> FakeDevice::Acknowledgements() const {
    std::lock_guard lock(mu_);
    return acks_;
}

void FakeDevice::SetPhoto(uint32_t userId, uint32_t seconds, const Bytes& jpeg) {
    std::lock_guard lock(mu_);
    photos_[{userId, seconds}] = jpeg;
}

// A second call for the same code replaces the count still waiting instead of queueing behind it.
void FakeDevice::AnnounceOnce(uint16_t code, uint32_t count) {
    std::lock_guard lock(mu_);
    announce_[code] = count;
}

uint32_t FakeDevice::Clock() const {
    std::lock_guard lock(mu_);
    return clock_;
}

void FakeDevice::SetClock(uint32_t seconds) {
    std::lock_guard lock(mu_);
    clock_ = seconds;
}

bool FakeDevice::Enabled() const {
    std::lock_guard lock(mu_);
    return enabled_;
}

std::vector<uint16_t> FakeDevice::SimpleCommands() const {
    std::lock_guard lock(mu_);
    return simple_;
}

// Takes the announced count and removes it, so it bends one exchange only. After AnnounceOnce with
// 1000, the next read of that log reports 1000 records and sends none, and the read after it is
// answered from the real log.
std::optional<uint32_t> FakeDevice::TakeAnnouncement(DeviceCommand command) {
    std::lock_guard lock(mu_);
    auto it = announce_.find(Code(command));
    if (it == announce_.end()) return std::nullopt;
    const uint32_t n = it->second;
    announce_.erase(it);
    return n;
}

void FakeDevice::CloseBeforeAcknowledgement(DeviceCommand read, uint32_t reads) {
    std::lock_guard lock(mu_);
    // Calls add up: arming 2 reads and then 1 more closes the connection on 3 reads.
    closeBeforeAck_[Code(read)] += reads;
}

bool FakeDevice::TakeCloseBeforeAck(DeviceCommand read) {
    std::lock_guard lock(mu_);
    auto it = closeBeforeAck_.find(Code(read));
    if (it == closeBeforeAck_.end() || it->second == 0) return false;
    --it->second;
    return true;
}

// A terminal keeps the record's manager flag as the user's privilege, which its user list
// reports.
uint8_t FakeDevice::ManagerFlag(const Bytes& record) {
    // The flag is the little-endian word at offset 20, hence the 24-byte minimum; only its low
    // byte is kept, and a shorter record counts as no manager.
    return record.size() >= 24 ? static_cast<uint8_t>(platform::GetLe32(record.data() + 20)) : 0;
}

// Takes no lock, so the caller must hold mu_. An entry is 8 bytes: the id in 0-3, the privilege in
// 4, the flags in 5, and zeros in 6 and 7.
Bytes FakeDevice::ListEntries() const {
    Bytes out;
    if (rawList_) {
        // Raw entries are joined unchecked. ReadUserList announces total bytes / 8, so 20 raw
        // bytes are announced as 2 entries though all 20 are sent.
        for (const Bytes& e : *rawList_) out.insert(out.end(), e.begin(), e.end());
        return out;
    }
    for (const auto& [id, u] : users_) {
        Bytes e(8, 0);
        platform::PutLe32(e.data(), id);
        e[4] = u.privilege;
        const uint8_t* r = u.enroll.data();
        // Each of the first four words of the record sets its own bit when it is not zero: words
        // at 0 and 8 give 0x10 | 0x01 = 0x11, words at 4 and 12 give 0x08 | 0x02 = 0x0A.
        e[5] = static_cast<uint8_t>(
            (platform::GetLe32(r + 8) ? 0x01 : 0) | (platform::GetLe32(r + 12) ? 0x02 : 0) |
            (platform::GetLe32(r + 4) ? 0x08 : 0) | (platform::GetLe32(r) ? 0x10 : 0));
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

// Installs a command that carries no data beyond its two parameters. The act runs with mu_ held,
// so the lambdas passed in touch the fields directly and not through the locking accessors.
void FakeDevice::Simple(FakeTerminal& terminal, DeviceCommand command,
                        std::function<int16_t(const Command&)> act) {
    const uint16_t code = Code(command);
    terminal.SetHandler(code, [this, code, act](Session& s, const Command& c) {
        int16_t result;
        {
            std::lock_guard lock(mu_);
            // Recorded and carried out before the acknowledgement goes out, so a PC that has its
            // answer finds the change already made; a connection lost at the acknowledgement does
            // not undo it.
            simple_.push_back(code);
            result = act(c);
        }
        if (s.Ack()) s.Exe(result, 0);
    });
}

// Installs the four commands of one log; the member pointer picks access_ or super_, so both logs
// share this code. A read sends the unread records but moves the mark only when the PC
// acknowledges them.
void FakeDevice::InstallLog(FakeTerminal& terminal, DeviceCommand read, DeviceCommand del,
                            DeviceCommand rewind, DeviceCommand empty, Log FakeDevice::*log) {
    terminal.SetHandler(Code(read), [this, read, log](Session& s, const Command&) {
        Bytes records;
        uint32_t n;
        if (auto announced = TakeAnnouncement(read)) {
            // The announced count goes out with no records behind it, and neither the log nor its
            // mark is touched.
            if (s.Ack()) s.Exe(1, *announced);
            return;
        }
        {
            std::lock_guard lock(mu_);
            Log& l = this->*log;
            n = static_cast<uint32_t>(l.Count() - l.mark);
            // Copies from the first unread record on: with a mark of 4 the copy starts at byte 48.
            // Records added while the copy is being sent wait for the next read.
            records.assign(l.records.begin() + static_cast<long>(l.mark * 12), l.records.end());
        }
        if (!s.Ack() || !s.Exe(1, n) || n == 0) return;
        // Asked only once there are records to send, so a read of an empty log does not use up an
        // armed close.
        if (TakeCloseBeforeAck(read)) {
            // Rounds up to the number of payloads the records fill. An empty fault is queued for
            // each frame but the last and CloseAfter for the last: with three frames, two empty
            // ones and then the close. The PC thus gets the whole batch but cannot acknowledge it.
            const size_t frames = (records.size() + wire::kMaxPayload - 1) / wire::kMaxPayload;
            for (size_t f = 1; f < frames; ++f) terminal_.InjectFault({});
            terminal_.InjectFault({Fault::CloseAfter});
        }
        if (!s.SendBig(records)) return;
        auto ack = s.RecvBig(4);
        // Without an acknowledgement the mark stays put, so the next read offers the same records
        // again.
        if (!ack) return;
        const uint32_t count = platform::GetLe32(ack->data());
        std::function<void(uint32_t)> seen;
        {
            std::lock_guard lock(mu_);
            acks_.push_back(count);
            Log& l = this->*log;
            // The PC's count is clamped to the records held: with 10 records and a mark of 4, an
            // acknowledgement of 3 moves the mark to 7 and one of 50 moves it to 10. acks_ keeps
            // the count as it was received.
            l.mark = std::min(l.Count(), l.mark + count);
            seen = onAck_;
        }
        // Runs on a copy with the lock released, so the callback may itself call the device's
        // locking methods, for instance to add a record between two reads.
        if (seen) seen(count);
    });
    Simple(terminal, del, [this, log](const Command&) {
        Log& l = this->*log;
        // Drops only the records already read. With a mark of 4 the first 48 bytes go, and the
        // mark returns to 0 because the first unread record is now the first one.
        l.records.erase(l.records.begin(), l.records.begin() + static_cast<long>(l.mark * 12));
        l.mark = 0;
        return int16_t{1};
    });
    Simple(terminal, rewind, [this, log](const Command&) {
        (this->*log).mark = 0;
        return int16_t{1};
    });
    Simple(terminal, empty, [this, log](const Command&) {
        (this->*log) = Log{};
        return int16_t{1};
    });
}

// The callback gets the count the PC sent, not the clamped one, and runs on the thread serving
// that session.
void FakeDevice::OnAcknowledgement(std::function<void(uint32_t count)> seen) {
    std::lock_guard lock(mu_);
    onAck_ = std::move(seen);
}

void FakeDevice::SetInfo(int index, int32_t value) {
    std::lock_guard lock(mu_);
    info_[index] = value;
}

int32_t FakeDevice::Info(int index) const {
    std::lock_guard lock(mu_);
    auto it = info_.find(index);
    return it == info_.end() ? 0 : it->second;
}

void FakeDevice::SetStatus(int index, int32_t value) {
    std::lock_guard lock(mu_);
    status_[index] = value;
}

void FakeDevice::SetDoor(int32_t status, int32_t value) {
    std::lock_guard lock(mu_);
    door_ = {status, value};
}

std::vector<std::pair<int32_t, int32_t>> FakeDevice::DoorCommands() const {
    std::lock_guard lock(mu_);
    return doorCommands_;
}

void FakeDevice::SetIdentity(const std::string& productCode, const std::string& serialNumber,
                             const std::u16string& company, int32_t x, int32_t y) {
    std::lock_guard lock(mu_);
    productCode_ = productCode;
    serialNumber_ = serialNumber;
    company_ = company;
    companyX_ = x;
    companyY_ = y;
}

Bytes FakeDevice::Table(int kind) const {
    std::lock_guard lock(mu_);
    auto it = tables_.find(kind);
    return it == tables_.end() ? Bytes{} : it->second;
}

void FakeDevice::SetDoorSensor(int32_t value) {
    std::lock_guard lock(mu_);
    doorSensor_ = value;
}

void FakeDevice::SetXmlAnswer(std::function<std::string(const std::string&)> answer) {
    std::lock_guard lock(mu_);
    xmlAnswer_ = std::move(answer);
}

std::vector<std::string> FakeDevice::XmlRequests() const {
    std::lock_guard lock(mu_);
    return xmlRequests_;
}

namespace {

std::string Element(const std::string& tag, const std::string& value) {
    return "<" + tag + ">" + value + "</" + tag + ">\r\n";
}

// Finds the first opening and the first closing tag and returns what lies between. For a
// one-letter tag around 12 at the start of the text, the value starts at 0 + 1 + 2 = 3 and the
// closing tag is at 5, so two characters come back. A missing tag, or a closing one ahead of the
// opening one, gives an empty string.
std::string ValueOf(const std::string& doc, const std::string& tag) {
    const size_t b = doc.find("<" + tag + ">");
    const size_t e = doc.find("</" + tag + ">");
    if (b == std::string::npos || e == std::string::npos) return "";
    const size_t start = b + tag.size() + 2;
    return e < start ? "" : doc.substr(start, e - start);
}

// Packed sizes of the rule tables by kind.
size_t PackedTableBytes(int kind) {
    // Slot 0 is a filler so that the kind is the index. A size of 0 means there is no such table,
    // and the rule table handlers refuse on it.
    static const size_t sizes[9] = {0, 1024, 8192, 16, 80, 80, 24, 40, 16};
    return kind >= 1 && kind <= 8 ? sizes[kind] : 0;
}

}  // namespace

// Logs the request, then picks the answer by its REQUEST element. The two names handled here win
// over the scripted answer, which covers the other names and replaces the whole reply, head
// included.
std::string FakeDevice::AnswerXml(const std::string& request) {
    const std::string name = ValueOf(request, "REQUEST");
    std::function<std::string(const std::string&)> scripted;
    int32_t sensor;
    {
        std::lock_guard lock(mu_);
        xmlRequests_.push_back(request);
        // Copied out so that the scripted function runs without mu_ held and may use the device's
        // own methods.
        scripted = xmlAnswer_;
        sensor = doorSensor_;
    }
    const std::string head = Element("REQUEST", name) + Element("MSGTYPE", "response") +
                             Element("MachineID", ValueOf(request, "MachineID"));
    if (name == "GetLockStatus") return head + Element("DoorSensor", std::to_string(sensor));
    if (name == "FinishEventTransaction") return head + Element("ErrorMessage", "Success");
    if (scripted) return scripted(request);
    return head + Element("ErrorMessage", "Unknown");
}

void FakeDevice::InstallSettings(FakeTerminal& t) {
    // A value by index: the result carries it.
    const auto byIndex = [this](std::map<int, int32_t> FakeDevice::*values) {
        return [this, values](Session& s, const Command& c) {
            int32_t v;
            {
                std::lock_guard lock(mu_);
                auto it = (this->*values).find(c.p16);
                v = it == (this->*values).end() ? 0 : it->second;
            }
            if (s.Ack()) s.Exe(1, static_cast<uint32_t>(v));
        };
    };
    t.SetHandler(Code(DeviceCommand::ReadInfo), byIndex(&FakeDevice::info_));
    t.SetHandler(Code(DeviceCommand::ReadStatus), byIndex(&FakeDevice::status_));
    Simple(t, DeviceCommand::WriteInfo, [this](const Command& c) {
        info_[c.p16] = static_cast<int32_t>(c.p32);
        return int16_t{1};
    });
    Simple(t, DeviceCommand::DoorCommand, [this](const Command& c) {
        doorCommands_.emplace_back(c.p16, static_cast<int32_t>(c.p32));
        return int16_t{1};
    });
    t.SetHandler(Code(DeviceCommand::ReadDoor), [this](Session& s, const Command&) {
        std::pair<int32_t, int32_t> door;
        {
            std::lock_guard lock(mu_);
            door = door_;
        }
        // The two door words go out before the result here, while the product code, serial number
        // and company go out after theirs; the PC reads frames in this order, so the order is part
        // of the exchange.
        if (s.Ack() && s.SendFrame(le::Bytes32(static_cast<uint32_t>(door.first))) &&
            s.SendFrame(le::Bytes32(static_cast<uint32_t>(door.second))))
            s.Exe(1, 0);
    });
    const auto text32 = [this](std::string FakeDevice::*field) {
        return [this, field](Session& s, const Command&) {
            // The field is always 32 bytes: shorter text is followed by zeros, and text of 32 or
            // more characters fills it with no terminator.
            Bytes bytes(32, 0);
            {
                std::lock_guard lock(mu_);
                const std::string& v = this->*field;
                std::copy_n(v.begin(), std::min<size_t>(v.size(), 32), bytes.begin());
            }
            if (s.Ack() && s.Exe(1, 0)) s.SendFrame(bytes);
        };
    };
    t.SetHandler(Code(DeviceCommand::ReadProductCode), text32(&FakeDevice::productCode_));
    t.SetHandler(Code(DeviceCommand::ReadSerialNumber), text32(&FakeDevice::serialNumber_));
    t.SetHandler(Code(DeviceCommand::ReadCompany), [this](Session& s, const Command&) {
        // The name takes a fixed 64 bytes, at most 32 UTF-16 units, and a second frame of 8 bytes
        // carries the two coordinates, x first.
        Bytes name(64, 0), extra;
        {
            std::lock_guard lock(mu_);
            for (size_t i = 0; i < company_.size() && i < 32; ++i)
                platform::PutLe16(&name[2 * i], company_[i]);
            extra = le::Bytes32(static_cast<uint32_t>(companyX_));
            le::Append32(extra, static_cast<uint32_t>(companyY_));
        }
        if (s.Ack() && s.Exe(1, 0) && s.SendFrame(name)) s.SendFrame(extra);
    });
    t.SetHandler(Code(DeviceCommand::WriteRuleTable), [this](Session& s, const Command& c) {
        const size_t size = PackedTableBytes(c.p16);
        // An unknown kind is refused in the acknowledgement and the exchange ends there. The first
        // result invites the table; the one after storing confirms it.
        if (!s.Ack(size ? 1 : 0) || !size || !s.Exe(1, 0)) return;
        auto packed = s.RecvBig(size);
        if (!packed) return;
        {
            std::lock_guard lock(mu_);
            tables_[c.p16] = *packed;
        }
        s.Exe(1, 0);
    });
    t.SetHandler(Code(DeviceCommand::ReadRuleTable), [this](Session& s, const Command& c) {
        const size_t size = PackedTableBytes(c.p16);
        if (!s.Ack(size ? 1 : 0) || !size || !s.Exe(1, 0)) return;
        Bytes packed = Table(c.p16);
        // A table never written is read back as zeros of its full size, so the PC always gets the
        // length it expects for the kind.
        packed.resize(size, 0);
        s.SendBig(packed);
    });
    t.SetHandler(Code(DeviceCommand::XmlOperation), [this](Session& s, const Command& c) {
        if (!s.Ack() || !s.Exe(1, 0)) return;
        // The command's second parameter is the length of the request in bytes.
        auto request = s.RecvBig(c.p32);
        if (!request) return;
        std::string text(request->begin(), request->end());
        // Cuts the request at its first zero byte, so a terminator or padding sent with it does
        // not reach the XML log or the scripted answer.
        text.resize(strnlen(text.c_str(), text.size()));
        const std::string answer = AnswerXml(text);
        // Two results follow the request: the first accepts it, the second carries the answer's
        // length, which the PC needs before the data comes.
        if (s.Exe(1, 0) && s.Exe(1, static_cast<uint32_t>(answer.size())))
            s.SendBig(Bytes(answer.begin(), answer.end()));
    });
}

void FakeDevice::Install(FakeTerminal& t) {
    InstallSettings(t);
    InstallSetupRecord(t);
    InstallToolUploads(t);
    Simple(t, DeviceCommand::EnableDevice, [this](const Command&) {
        enabled_ = true;
        return int16_t{1};
    });
    Simple(t, DeviceCommand::DisableDevice, [this](const Command&) {
        enabled_ = false;
        return int16_t{1};
    });
    // Deleting a user not held is answered with 0 and changes nothing.
    Simple(t, DeviceCommand::DeleteUser,
           [this](const Command& c) { return int16_t(users_.erase(c.p32) ? 1 : 0); });
    Simple(t, DeviceCommand::DeleteAllUsers, [this](const Command&) {
        users_.clear();
        return int16_t{1};
    });
    Simple(t, DeviceCommand::SetPrivilege, [this](const Command& c) {
        auto it = users_.find(c.p32);
        if (it == users_.end()) return int16_t{0};
        it->second.privilege = static_cast<uint8_t>(c.p16);
        return int16_t{1};
    });
    // Clears the users and both logs, marks included; the clock, settings, tables and photos stay.
    Simple(t, DeviceCommand::ClearAll, [this](const Command&) {
        users_.clear();
        access_ = Log{};
        super_ = Log{};
        return int16_t{1};
    });
    Simple(t, DeviceCommand::PowerOff, [](const Command&) { return int16_t{1}; });
    Simple(t, DeviceCommand::Restart, [](const Command&) { return int16_t{1}; });
    InstallLog(t, DeviceCommand::ReadSuperLog, DeviceCommand::DeleteReadSuperLog,
               DeviceCommand::RewindSuperLog, DeviceCommand::EmptySuperLog, &FakeDevice::super_);
    InstallLog(t, DeviceCommand::ReadAccessLog, DeviceCommand::DeleteReadAccessLog,
               DeviceCommand::RewindAccessLog, DeviceCommand::EmptyAccessLog, &FakeDevice::access_);

    // Enrolment record read: a user the terminal does not hold is refused.
    t.SetHandler(Code(DeviceCommand::ReadEnrollRecord), [this](Session& s, const Command& c) {
        Bytes record = Enroll(c.p32);
        if (record.empty()) {
            s.Ack(0);
            return;
        }
        if (s.Ack()) s.SendBig(record);
    });
    t.SetHandler(Code(DeviceCommand::WriteEnrollRecord), [this](Session& s, const Command& c) {
        if (!s.Ack()) return;
        bool textForm;
        {
            std::lock_guard lock(mu_);
            textForm = enrollTextForm_;
        }
        // The two forms differ in length, so the form chosen by the test must match what the PC
        // sends.
        auto received = s.RecvBig(textForm ? kEnrollTextSize : kEnrollRecordSize);
        if (!received) return;
        // Only the plain form is moved from; in the text form the received bytes are still needed,
        // both for the copies below and to be kept as enrollText.
        Bytes record = textForm ? Bytes{} : std::move(*received);
        if (textForm) {
            // The card text sits between the flag words and the finger blocks. Sized, then
            // copied into: GCC 12 misreads an insert after an assign as a copy past the end.
            record.resize(kEnrollRecordSize);
            std::copy_n(received->begin(), 32, record.begin());
            std::copy_n(received->begin() + 32 + kEnrollCardTextSize, kEnrollRecordSize - 32,
                        record.begin() + 32);
        }
        uint32_t reason = 0;
        {
            std::lock_guard lock(mu_);
            // A refusal is spent only after the record has arrived in full, and the reason is
            // cleared with the last one. The record is then discarded and any user already held is
            // left alone.
            if (refuseCount_ > 0) {
                reason = refuseReason_;
                if (--refuseCount_ == 0) refuseReason_ = 0;
            }
            if (reason == 0) {
                User& u = users_[c.p32];
                // Must come before the move on the next line, which empties the record.
                u.privilege = ManagerFlag(record);
                u.enroll = std::move(record);
                if (textForm) u.enrollText = std::move(*received);
            }
        }
        s.Exe(reason == 0 ? 1 : 0, reason);
    });
    t.SetHandler(Code(DeviceCommand::ReadUserInfo), [this](Session& s, const Command& c) {
        const bool known = HasUser(c.p32);
        if (!s.Ack() || !s.Exe(known ? 1 : 0, 0) || !known) return;
        Bytes data = le::Bytes32(c.p32);
        le::Append32(data, InfoWord(c.p32));
        s.SendFrame(data);
    });
    t.SetHandler(Code(DeviceCommand::WriteUserInfo), [this](Session& s, const Command& c) {
        if (!s.Ack() || !s.Exe(1, 0)) return;
        auto data = s.RecvBig(8);
        if (!data) return;
        // The word is the second half of the 8 bytes; the user is taken from the command, not from
        // the id in the data.
        SetInfoWord(c.p32, platform::GetLe32(data->data() + 4));
        s.Exe(1, 0);
    });
    t.SetHandler(Code(DeviceCommand::ReadUserList), [this](Session& s, const Command&) {
        if (auto announced = TakeAnnouncement(DeviceCommand::ReadUserList)) {
            if (s.Ack()) s.Exe(1, *announced);
            return;
        }
        Bytes entries;
        {
            std::lock_guard lock(mu_);
            entries = ListEntries();
        }
        const uint32_t n = static_cast<uint32_t>(entries.size() / 8);
        if (!s.Ack() || !s.Exe(1, n) || n == 0) return;
        s.SendBig(entries);
    });
    t.SetHandler(Code(DeviceCommand::ReadClock), [this](Session& s, const Command&) {
        if (s.Ack() && s.SendFrame(le::Bytes32(Clock()))) s.Exe(1, 0);
    });
    t.SetHandler(Code(DeviceCommand::WriteClock), [this](Session& s, const Command&) {
        if (!s.Ack()) return;
        auto data = s.RecvBig(4);
        if (!data) return;
        SetClock(platform::GetLe32(data->data()));
        s.Exe(1, 0);
    });
    t.SetHandler(Code(DeviceCommand::ReadAllEnrollRecords), [this](Session& s, const Command&) {
        if (auto announced = TakeAnnouncement(DeviceCommand::ReadAllEnrollRecords)) {
            if (s.Ack()) s.Exe(1, *announced);
            return;
        }
        Bytes entries;
        std::vector<Bytes> records;
        {
            std::lock_guard lock(mu_);
            entries = ListEntries();
            // Taken under the same lock as the list and in the same map order, so built entries
            // and records match one to one. The announced count is that of the users held, even
            // when a raw list stands in for the entries.
            for (const auto& [id, u] : users_) records.push_back(u.enroll);
        }
        const uint32_t n = static_cast<uint32_t>(records.size());
        if (!s.Ack() || !s.Exe(1, n) || n == 0 || !s.SendBig(entries)) return;
        for (const Bytes& r : records)
            if (!s.SendBig(r)) return;
    });
    t.SetHandler(Code(DeviceCommand::WriteEnrollRecords), [this](Session& s, const Command& c) {
        if (!s.Ack()) return;
        // The command says how many records follow. Each names its user in the word at offset 32,
        // is stored and then confirmed before the next is awaited, so a connection lost halfway
        // leaves the earlier ones stored. Armed refusals do not apply here.
        for (uint32_t i = 0; i < c.p32; ++i) {
            auto record = s.RecvBig(kEnrollRecordSize);
            if (!record) return;
            {
                std::lock_guard lock(mu_);
                User& u = users_[platform::GetLe32(record->data() + 32)];
                u.privilege = ManagerFlag(*record);
                u.enroll = *record;
            }
            if (!s.Exe(1, 0)) return;
        }
    });
    t.SetHandler(Code(DeviceCommand::ReadUserName), [this](Session& s, const Command& c) {
        const bool known = HasUser(c.p32);
        if (!s.Ack() || !s.Exe(known ? 1 : 0, 0) || !known) return;
        // 46 bytes hold 23 UTF-16 units; a longer name is cut, and one of 23 or more leaves no
        // terminator.
        Bytes field(46, 0);
        const std::u16string name = Name(c.p32);
        for (size_t i = 0; i < name.size() && i < 23; ++i)
            platform::PutLe16(&field[2 * i], name[i]);
        s.SendFrame(field);
    });
    t.SetHandler(Code(DeviceCommand::WriteUserName), [this](Session& s, const Command&) {
        if (!s.Ack()) return;
        auto info = s.RecvBig(56);
        if (!info) return;
        std::u16string name;
        // The name runs from byte 8 to 53, again 23 units at most, and ends early at a zero unit.
        // The user id comes from the first word of the data, not from the command.
        for (size_t i = 8; i + 1 < 54; i += 2) {
            const char16_t ch = static_cast<char16_t>(platform::GetLe16(info->data() + i));
            if (!ch) break;
            name.push_back(ch);
        }
        SetName(platform::GetLe32(info->data()), name);
        s.Exe(1, 0);
    });
    t.SetHandler(Code(DeviceCommand::ReadPhoto), [this](Session& s, const Command&) {
        if (!s.Ack()) return;
        auto key = s.RecvBig(8);
        if (!key) return;
        // An announced size is honoured with that many filler bytes, unlike the announced log and
        // list counts, which are followed by nothing.
        if (auto announced = TakeAnnouncement(DeviceCommand::ReadPhoto)) {
            if (s.SendFrame(le::Bytes32(*announced))) s.SendBig(Bytes(*announced, 0xAB));
            return;
        }
        Bytes photo;
        {
            std::lock_guard lock(mu_);
            auto it =
                photos_.find({platform::GetLe32(key->data()), platform::GetLe32(key->data() + 4)});
            if (it != photos_.end()) photo = it->second;
        }
        // A photo not held is reported as a size of 0 and not as a failure.
        if (s.SendFrame(le::Bytes32(static_cast<uint32_t>(photo.size())))) s.SendBig(photo);
    });
}

}  // namespace fake
