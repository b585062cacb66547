/*
 * Turns a card's type, number and facility code into the one line shown for it. The type text
 * picks an entry from a table of suffixes, and that entry also decides whether the facility code
 * is shown. Three entry points share this and differ in the table they use and in how they treat
 * missing values and unknown types.
 */
#include "transfer/card_text.h"

#include <array>

namespace transfer {

namespace {

struct Suffix {
    const char* text;
    bool facility;  // the facility code goes between the comma and the suffix
};

// As the screen has always shown them, unbalanced brackets included.
constexpr std::array<Suffix, 11> kMember = {{{" (STD-26)", true},
                                             {" (Mifare-34)", false},
                                             {" (Keico-37)", true},
                                             {" (SSMT-37)", true},
                                             {" (STD-36)", true},
                                             {" (Cor-1000)", true},
                                             {" (Quantum-37)", true},
                                             {" (Mifire(MID) 32Bit", false},
                                             {" (FELiCA(CSN) 64Bit)", false},
                                             {" (T-Money(16byte) 64Bit)", false},
                                             {" (HID-Proximity(35,48Bit))", false}}};

// Same order and facility flags as kMember, because one index serves both tables; only the last
// four texts differ, with no blank or bracket in front. A new type needs an entry at the same
// place in each.
constexpr std::array<Suffix, 11> kReceived = {{{" (STD-26)", true},
                                               {" (Mifare-34)", false},
                                               {" (Keico-37)", true},
                                               {" (SSMT-37)", true},
                                               {" (STD-36)", true},
                                               {" (Cor-1000)", true},
                                               {" (Quantum-37)", true},
                                               {"Mifire(MID) 32Bit", false},
                                               {"FELiCA(CSN) 64Bit", false},
                                               {"T-Money(16byte) 64Bit", false},
                                               {"HID-Proximity(35,48Bit)", false}}};

// The type as the tables name it: the texts "0" to "10" exactly.
std::optional<size_t> TypeIndex(const QString& type) {
    // Compared as text, so "07" or " 7" is no known type.
    for (size_t i = 0; i < kMember.size(); ++i)
        if (type == QString::number(i)) return i;
    return std::nullopt;
}

QString Compose(const Suffix& s, const QString& cardID, const QString& facilityCode) {
    // Type "0" with card 12345 and facility 67 gives "12345,67 (STD-26)"; type "1" leaves the
    // facility out and gives "12345, (Mifare-34)". The comma is always there.
    return cardID + u',' + (s.facility ? facilityCode : QString()) + QLatin1String(s.text);
}

}  // namespace

// Takes the facility code before the card id, the reverse of ReceivedCardText; both are strings,
// so the compiler will not notice a swap.
QString MemberCardText(const QString& cardType, const QString& facilityCode,
                       const QString& cardID) {
    // An empty facility code gives "None" even for types that would not show it. This test comes
    // first, so it also wins over an unknown type, which otherwise gives a null string.
    if (facilityCode.isEmpty() || cardID.isEmpty()) return QStringLiteral("None");
    const auto i = TypeIndex(cardType);
    return i ? Compose(kMember[*i], cardID, facilityCode) : QString();
}

std::optional<QString> ReceivedCardText(const QString& cardType, const QString& cardID,
                                        const QString& facilityCode) {
    const auto i = TypeIndex(cardType);
    // Only an unknown type gives no text. Empty values are not caught here: type "0" with both
    // empty reads ", (STD-26)".
    if (!i) return std::nullopt;
    return Compose(kReceived[*i], cardID, facilityCode);
}

QString SiteCardText(const QString& cardNumber, const QString& type,
                     const std::optional<QString>& facilityCode,
                     const std::optional<QString>& cardID) {
    // A missing value and an empty one are treated alike. The card id is only tested here; the
    // text below shows cardNumber.
    if (!facilityCode || !cardID || facilityCode->isEmpty() || cardID->isEmpty())
        return QStringLiteral("None");
    const auto i = TypeIndex(type);
    // An unknown type is shown as it came: card 12345 of type "99" reads "12345,99 (STD)", without
    // the facility code.
    if (!i) return cardNumber + u',' + type + QStringLiteral(" (STD)");
    return Compose(kMember[*i], cardNumber, *facilityCode);
}

}  // namespace transfer
