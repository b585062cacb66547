// The card texts the user transfer screen shows in its card column: a member's card as the
// user table holds it, a card just received from a controller, and a site enrolment row.
#pragma once

#include <QString>
#include <optional>

namespace transfer {

// "None" when the facility code or card ID is empty; the card ID, "," and the type's suffix
// (with the facility code for the types that carry one); empty for a type outside "0"-"10".
QString MemberCardText(const QString& cardType, const QString& facilityCode, const QString& cardID);

// The column after a received card; nullopt for a type outside 0-10 (the column stays).
std::optional<QString> ReceivedCardText(const QString& cardType, const QString& cardID,
                                        const QString& facilityCode);

// A site enrolment row's card text. facilityCode and cardID are those of the user the row
// belongs to; nullopt when the row has no user in the table.
QString SiteCardText(const QString& cardNumber, const QString& type,
                     const std::optional<QString>& facilityCode,
                     const std::optional<QString>& cardID);

}  // namespace transfer
