/*
 * Answers the terminal's XML settings requests and receives its wave upload, in place of a real
 * device. The constructor hooks Answer into the device and a wave handler into the terminal.
 * Answer finds the request's name and reads or changes the stored values and cards; tests reach
 * the same state through the setters and getters. This state is shared under mu_, which is
 * released while a test's raw answer function runs or the wave handler waits for data.
 */
#include "testing/fake_quick_settings.h"

#include <algorithm>

#include "platform/byte_order.h"

namespace fake {

namespace {

std::string Element(const std::string& tag, const std::string& value) {
    return "<" + tag + ">" + value + "</" + tag + ">\r\n";
}

// Plain text search for the first opening and closing tag, without nesting or unescaping. In
// "<Port>80</Port>" the value starts at 0 + 4 + 2 = 6 and ends at 8, which gives "80". A missing
// tag, or a closing tag before the opening one, gives an empty text.
std::string ValueOf(const std::string& doc, const std::string& tag) {
    const size_t b = doc.find("<" + tag + ">");
    const size_t e = doc.find("</" + tag + ">");
    if (b == std::string::npos || e == std::string::npos) return "";
    const size_t start = b + tag.size() + 2;
    return e < start ? "" : doc.substr(start, e - start);
}

// Numbers travel as signed 32-bit decimal texts.
std::string Signed(uint32_t v) {
    // Values from 2147483648 up come out negative: 4294967295 is written as "-1".
    return std::to_string(static_cast<int32_t>(v));
}

// Parsing in 64 bits accepts both spellings: "-1" and "4294967295" each give 0xFFFFFFFF. Text
// without a leading number gives 0.
uint32_t Unsigned(const std::string& text) {
    return static_cast<uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
}

// Ties a pair of request names to the elements they carry. The key is where the value is kept in
// values_, and tests use it with SetValue and Value.
struct Setting {
    const char* get;
    const char* set;
    std::vector<std::pair<const char*, const char*>> elements;  // element, key
};

// Two server settings both have elements IPAddress and Port, so their keys carry a prefix; without
// it one setting would overwrite the other.
const std::vector<Setting>& Settings() {
    static const std::vector<Setting> table = {
        {"GetCardEncoding", "SetCardEncoding", {{"CardEncoding", "CardEncoding"}}},
        {"GetDoorOpenTime", "SetDoorOpenTime", {{"DoorOpenTime", "DoorOpenTime"}}},
        {"GetPrinterProtocol", "SetPrinterProtocol", {{"Protocol", "Protocol"}}},
        {"GetVolume", "SetVolume", {{"Volume", "Volume"}}},
        {"GetWiegandFormat", "SetWiegandFormat", {{"WiegandFormat", "WiegandFormat"}}},
        {"GetServerInformation",
         "SetServerInformation",
         {{"IPAddress", "Server.IPAddress"},
          {"Port", "Server.Port"},
          {"PrinterIPAddress", "Server.PrinterIPAddress"}}},
        {"GetFpServerInformation",
         "SetFpServerInformation",
         {{"IPAddress", "Fp.IPAddress"}, {"Port", "Fp.Port"}}},
    };
    return table;
}

}  // namespace

// Each key in the table starts as "0". Both callbacks capture this object, so it must stay alive
// while the device or terminal can call them.
FakeQuickSettings::FakeQuickSettings(FakeTerminal& terminal, FakeDevice& device) {
    // A string made whole: GCC 12 at -O3 misreads assigning "0" to a map's new value as an
    // overlapping copy (-Wrestrict).
    for (const Setting& s : Settings())
        for (const auto& e : s.elements) values_.insert_or_assign(e.second, std::string(1, '0'));
    device.SetXmlAnswer([this](const std::string& request) { return Answer(request); });
    InstallWave(terminal);
}

// The text goes into the answer as it is, without escaping, so markup in it becomes part of the
// document.
void FakeQuickSettings::SetValue(const std::string& key, const std::string& text) {
    std::lock_guard lock(mu_);
    values_[key] = text;
}

std::string FakeQuickSettings::Value(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = values_.find(key);
    return it == values_.end() ? "" : it->second;
}

void FakeQuickSettings::SetCards(const std::vector<FakeMasterCard>& cards) {
    std::lock_guard lock(mu_);
    cards_ = cards;
}

std::vector<FakeMasterCard> FakeQuickSettings::Cards() const {
    std::lock_guard lock(mu_);
    return cards_;
}

void FakeQuickSettings::SetPresentedCard(uint32_t no0, uint32_t no1) {
    std::lock_guard lock(mu_);
    presented0_ = no0;
    presented1_ = no1;
}

// Holds for one request only. A text other than "Success" also keeps the next set, add or delete
// request from changing anything; nullopt withdraws an error still waiting.
void FakeQuickSettings::SetNextError(std::optional<std::string> text) {
    std::lock_guard lock(mu_);
    nextError_ = std::move(text);
}

// The function is asked before the normal handling. When it returns nullopt for a request, that
// request gets its usual answer.
void FakeQuickSettings::SetRawAnswer(
    std::function<std::optional<std::string>(const std::string&)> answer) {
    std::lock_guard lock(mu_);
    raw_ = std::move(answer);
}

void FakeQuickSettings::SetSegmentSize(uint32_t bytes) {
    std::lock_guard lock(mu_);
    segmentSize_ = bytes;
}

uint32_t FakeQuickSettings::WaveSize() const {
    std::lock_guard lock(mu_);
    return waveSize_;
}

std::vector<Bytes> FakeQuickSettings::WaveSegments() const {
    std::lock_guard lock(mu_);
    return segments_;
}

std::string FakeQuickSettings::Answer(const std::string& request) {
    std::function<std::optional<std::string>(const std::string&)> raw;
    {
        std::lock_guard lock(mu_);
        // The function is copied and run without the lock, so it may itself call the setters and
        // getters of this object without blocking on mu_.
        raw = raw_;
    }
    if (raw) {
        if (auto answer = raw(request)) return *answer;
    }
    std::lock_guard lock(mu_);
    const std::string name = ValueOf(request, "REQUEST");
    std::string out = Element("REQUEST", name) + Element("MSGTYPE", "response") +
                      Element("MachineID", ValueOf(request, "MachineID"));
    // The queued error is used up by whichever request gets this far, even a get request whose
    // answer does not show it. One answered by the raw function leaves it waiting.
    const std::string error = nextError_.value_or("Success");
    nextError_.reset();
    const auto done = [&] { return out + Element("ErrorMessage", error); };
    const bool accepted = error == "Success";
    for (const Setting& s : Settings()) {
        if (name == s.get) {
            for (const auto& e : s.elements) out += Element(e.first, values_[e.second]);
            return out;
        }
        if (name == s.set) {
            // An element missing from the request is stored as an empty text and does not keep its
            // old value.
            if (accepted)
                for (const auto& e : s.elements) values_[e.second] = ValueOf(request, e.first);
            return done();
        }
    }
    if (name == "AddMasterCard") {
        // Cards are appended without a search for the same number, so adding one twice lists it
        // twice.
        if (accepted)
            cards_.push_back({static_cast<int32_t>(
                                  std::strtol(ValueOf(request, "CardType").c_str(), nullptr, 10)),
                              ValueOf(request, "CardName"), Unsigned(ValueOf(request, "CardNo0")),
                              Unsigned(ValueOf(request, "CardNo1"))});
        return done();
    }
    if (name == "DeleteMasterCard") {
        const uint32_t no0 = Unsigned(ValueOf(request, "CardNo0"));
        const uint32_t no1 = Unsigned(ValueOf(request, "CardNo1"));
        // Both halves of the number must match, and only the first such card is removed. An
        // unknown card is reported as not found even if another error was queued.
        auto it = std::find_if(cards_.begin(), cards_.end(), [&](const FakeMasterCard& c) {
            return c.no0 == no0 && c.no1 == no1;
        });
        if (it == cards_.end()) return out + Element("ErrorMessage", "Card not found");
        if (accepted) cards_.erase(it);
        return done();
    }
    if (name == "DeleteAllMasterCards") {
        if (accepted) cards_.clear();
        return done();
    }
    if (name == "GetAllMasterCards") {
        // The cards are numbered from 0 in the element names, so the first has CardType0,
        // CardNo0_0, CardNo0_1 and CardName0. A queued error changes the message but not the list.
        out = done() + Element("Count", std::to_string(cards_.size()));
        for (size_t i = 0; i < cards_.size(); ++i) {
            const std::string n = std::to_string(i);
            out += Element("CardType" + n, std::to_string(cards_[i].type)) +
                   Element("CardNo" + n + "_0", Signed(cards_[i].no0)) +
                   Element("CardNo" + n + "_1", Signed(cards_[i].no1)) +
                   Element("CardName" + n, cards_[i].name);
        }
        return out;
    }
    if (name == "ReadCard")
        return out + Element("CardNo0", Signed(presented0_)) +
               Element("CardNo1", Signed(presented1_));
    return out + Element("ErrorMessage", "Unknown");
}

// The PC sends the total size, gets the segment size back and then sends segments, each confirmed
// before the next. A size of 2500 with segments of 1024 arrives as 1024, 1024 and 452 bytes.
void FakeQuickSettings::InstallWave(FakeTerminal& t) {
    t.SetHandler(kWaveResourceCommand, [this](Session& s, const Command&) {
        if (!s.Ack()) return;
        auto sizeBlock = s.RecvBig(4);
        if (!sizeBlock) return;
        const uint32_t size = platform::GetLe32(sizeBlock->data());
        uint32_t segment;
        {
            std::lock_guard lock(mu_);
            waveSize_ = size;
            // Segments of an earlier upload go as soon as the new size is known, so size and
            // segments belong to the same upload.
            segments_.clear();
            segment = segmentSize_;
        }
        // A segment size of 0 ends the upload here; the loop below would otherwise never advance.
        if (!s.Exe(1, segment) || segment == 0) return;
        for (uint32_t offset = 0; offset < size;) {
            const uint32_t count = std::min(segment, size - offset);
            auto piece = s.RecvBig(count);
            if (!piece) return;
            {
                std::lock_guard lock(mu_);
                segments_.push_back(*piece);
            }
            if (!s.Exe(1, 0)) return;
            offset += count;
        }
    });
}

}  // namespace fake
