// The one builder of the enrolment record and user-info block a controller is sent, from a user
// of the user table or from a site's row. What differs between the senders (which card, how a
// template file is read, the class and temporary-ID words) is an option, so every sender puts
// the same bytes at the same offsets.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/enroll_record.h"
#include "templates/template_file.h"

namespace enrolment {

// How a template file goes into the record.
enum class FingerRead {
    // A 1404-byte template built into a record, or a 1416-byte record whose magic and checksum
    // hold.
    Checked,
    // A 1404-byte template built into a record, or 1416 bytes as they stand: the transfer screen
    // sends a finished record whatever its magic and checksum.
    Raw,
};

struct Card {
    int16_t type = 0;
    QString id{};
    QString facility{};
};

struct Options {
    // No card: the record carries the no-card bytes. A card the type cannot carry does too.
    std::optional<Card> card{};
    // No value: no finger is read.
    std::optional<FingerRead> fingers{};
    QString user_id{};  // names the template files
    bool manager = false;
    int32_t temp_id = 0;
    int32_t temp_id_number = 0;
    std::array<int32_t, device::kUserInfoInts> info{};  // TimeZoneNo1, TimeZoneNo2, mode, class
};

// A template file that is there but was left out of the record, and why (Unreadable and
// BadLength only, when read raw).
struct LeftOutFinger {
    std::string path;
    TemplateFile::ReadStatus status;
};

struct Built {
    EnrollRecord record;
    UserInfoBlock info;
    // Why the card was left out: the card codec's reason.
    std::optional<QString> card_left_out;
    std::vector<LeftOutFinger> fingers_left_out;
};

Built Build(const Options& options);

// How a user of the user table becomes options.
enum class ClassRule {
    Rounded,  // the leading number, rounded to 16 bits (0 when it does not fit)
    Whole,    // a whole number, or the user is not built
};
enum class CardRule {
    None,
    WithCardID,             // the user's card when the card ID is not empty
    WithCardIDAndFacility,  // only when the facility code is not empty either
};
struct TableRules {
    ClassRule user_class = ClassRule::Rounded;
    CardRule card = CardRule::WithCardID;
    std::optional<FingerRead> fingers = FingerRead::Checked;
    bool temp_id = true;  // TempId and TempIdNumber go into the record
};

// The options of entry i (1 to UserTableCount) with user_id as it names the template files;
// nullopt when the rules find its UserClass not a whole number.
std::optional<Options> FromUserTable(int i, const QString& user_id, const TableRules& rules);

}  // namespace enrolment
