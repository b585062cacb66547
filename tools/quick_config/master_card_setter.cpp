/*
 * Sends the master-card operations to the terminal as named requests and keeps cards_ in step with
 * the answers. An add or delete touches cards_ only once the reply has been accepted, whereas a
 * full read empties it first and rebuilds it from the reply. Results are 1 or 0, with the wording
 * in status. The terminal is the one held in record_, so that must be set before an operation.
 */
#include "master_card_setter.h"

#include <algorithm>
#include <cstring>

#include "ansi_text.h"

namespace zentrim {

const char* const MasterCardTypeNames[2] = {"For Register", "For Delete"};

namespace {

constexpr size_t kReadNameBytes = 32;
constexpr const char* kAddFailed = "Failed while adding master card";
constexpr const char* kReadAllFailed = "Failed while reading all master cards";

std::string Indexed(const char* pattern, int32_t i) {
    // The longest name, eight letters plus an 11-character negative number, takes 19 bytes and its
    // zero.
    char name[40];
    std::snprintf(name, sizeof name, pattern, i);
    return name;
}

}  // namespace

std::array<char, kCardNameSize> CardNameFromUtf8(const std::string& utf8) {
    std::array<char, kCardNameSize> out{};
    const std::string ansi = Utf8ToAnsi(utf8, kCardNameSize - 1);
    // At most 35 bytes are copied into a zero-filled array of 36, so the text stays zero-ended.
    std::memcpy(out.data(), ansi.data(), ansi.size());
    return out;
}

std::string CardNameText(const MasterCard& card) {
    return AnsiToUtf8(
        std::string(card.CardName.data(), strnlen(card.CardName.data(), kCardNameSize)));
}

void CMasterCardSetter::Clear() {
    cards_.clear();
    record_ = DeviceDiscoverResponse{};
}

int CMasterCardSetter::AddMasterCard(const MasterCard& card, std::string& status) {
    const auto add = [&] {
        message_.AddInt("CardType", card.CardType);
        // Card words travel as signed decimals: 4294967295 is sent as "-1".
        message_.AddLong("CardNo0", static_cast<int32_t>(card.CardNo0));
        message_.AddLong("CardNo1", static_cast<int32_t>(card.CardNo1));
        message_.AddString("CardName", std::string(card.CardName.data(),
                                                   strnlen(card.CardName.data(), kCardNameSize)));
    };
    if (!Operate("AddMasterCard", add, kAddFailed, status) || !CheckReply(status)) return 0;
    cards_.push_back(card);
    return 1;
}

int CMasterCardSetter::DeleteMasterCard(const MasterCard& card, std::string& status) {
    const auto add = [&] {
        message_.AddLong("CardNo0", static_cast<int32_t>(card.CardNo0));
        message_.AddLong("CardNo1", static_cast<int32_t>(card.CardNo1));
    };
    if (!Operate("DeleteMasterCard", add, "Failed while deleting master card", status) ||
        !CheckReply(status))
        return 0;
    // Only the first entry with both words equal goes; type and name are not compared. No match is
    // still a success.
    auto it = std::find_if(cards_.begin(), cards_.end(), [&](const MasterCard& c) {
        return c.CardNo0 == card.CardNo0 && c.CardNo1 == card.CardNo1;
    });
    if (it != cards_.end()) cards_.erase(it);
    return 1;
}

int CMasterCardSetter::DeleteAllMasterCards(std::string& status) {
    if (!Operate("DeleteAllMasterCards", nullptr, "Failed while deleting all master cards",
                 status) ||
        !CheckReply(status))
        return 0;
    cards_.clear();
    return 1;
}

int CMasterCardSetter::GetAllMasterCards(std::string& status) {
    CDeviceConnection connection(record_.MachineId, record_.IpAddress, record_.Port);
    if (!connection.IsConnected()) {
        status = kFailedToConnect;
        return 0;
    }
    // From here on a failed read no longer shows the earlier list.
    cards_.clear();
    BeginRequest("GetAllMasterCards");
    int32_t count = 0;
    // CheckReply works on a copy, so its text reaches status only when the whole list was read.
    std::string checked = status;
    if (!Exchange() || !CheckReply(checked) || !message_.ParseInt("Count", count)) {
        status = kReadAllFailed;
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        MasterCard card;
        int32_t no0 = 0, no1 = 0;
        if (!message_.ParseInt(Indexed("CardType%d", i), card.CardType) ||
            !message_.ParseLong(Indexed("CardNo%d_0", i), no0) ||
            !message_.ParseLong(Indexed("CardNo%d_1", i), no1)) {
            // Cards read before the incomplete one stay in cards_.
            status = "Failed while analyzing master cards";
            return 0;
        }
        card.CardNo0 = static_cast<uint32_t>(no0);
        card.CardNo1 = static_cast<uint32_t>(no1);
        // The result is ignored: a card without a name is still listed.
        message_.ParseString(Indexed("CardName%d", i), card.CardName.data(), kReadNameBytes);
        // Keeps the type a valid index into MasterCardTypeNames: 7 becomes 1, -3 becomes 0.
        card.CardType = std::clamp(card.CardType, 0, 1);
        cards_.push_back(card);
    }
    status = checked;
    return 1;
}

int CMasterCardSetter::ReadCard(uint32_t& cardNo0, uint32_t& cardNo1, std::string& status) {
    if (!Operate("ReadCard", nullptr, kAddFailed, status)) return 0;
    int32_t no0 = 0, no1 = 0;
    // Both words must parse before either output is written.
    if (!message_.ParseLong("CardNo0", no0) || !message_.ParseLong("CardNo1", no1)) {
        status = kAddFailed;
        return 0;
    }
    cardNo0 = static_cast<uint32_t>(no0);
    cardNo1 = static_cast<uint32_t>(no1);
    return 1;
}

}  // namespace zentrim
