// The terminal's master cards: the list the dialog shows, kept in the order the terminal
// reported or accepted the cards, and the operations that change it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device_setter.h"

namespace zentrim {

constexpr size_t kCardNameSize = 36;  // with its zero byte

struct MasterCard {
    int32_t CardType = 0;                        // 0 "For Register", 1 "For Delete"
    std::array<char, kCardNameSize> CardName{};  // code-page text, zero-ended
    uint32_t CardNo0 = 0;
    uint32_t CardNo1 = 0;
};

extern const char* const MasterCardTypeNames[2];

// The card name in the code page, cut at a character boundary so its zero byte fits.
std::array<char, kCardNameSize> CardNameFromUtf8(const std::string& utf8);
std::string CardNameText(const MasterCard& card);  // UTF-8

class CMasterCardSetter : public CDeviceSetter {
  public:
    void Clear();
    const std::vector<MasterCard>& GetCards() const { return cards_; }

    int AddMasterCard(const MasterCard& card, std::string& status);
    int DeleteMasterCard(const MasterCard& card, std::string& status);
    int DeleteAllMasterCards(std::string& status);
    int GetAllMasterCards(std::string& status);
    // The card presented at the terminal; the status is written only on failure.
    int ReadCard(uint32_t& cardNo0, uint32_t& cardNo1, std::string& status);

  private:
    std::vector<MasterCard> cards_;
};

}  // namespace zentrim
