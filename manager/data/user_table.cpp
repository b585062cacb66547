/*
 * Holds the program-wide user table and the list that ties each Member column to its field, its
 * text for Null and its date flag. Reserve and the database routines loop over kMember instead of
 * naming every column.
 */
#include "data/user_table.h"

#include <algorithm>

#include "config/program_values.h"

namespace members {

#define MEMBER(name, when_null) \
    { #name, &UserTable::name, when_null, false }
#define MEMBER_DATE(name, when_null) \
    { #name, &UserTable::name, when_null, true }

// UserID must stay first: the read rejects a row whose column 0 is Null, which is why it has no
// Null text. kMemberColumns must equal the number of rows here.
const std::array<MemberColumn, kMemberColumns> kMember = {{
    {"UserID", &UserTable::UserID, nullptr, false},
    MEMBER(FirstName, "None"),
    MEMBER(MiddleName, "None"),
    MEMBER(LastName, "None"),
    MEMBER(UserClass, "0"),
    MEMBER(UserMode, "0"),
    MEMBER(ID, "None"),
    MEMBER(Password, "None"),
    MEMBER(CardType, "0"),
    MEMBER(CardAttribute, "0"),
    MEMBER(FacilityCode, "0"),
    MEMBER(CardID, "0"),
    MEMBER(TimeZoneNo1, "0"),
    MEMBER(TimeZoneNo2, "0"),
    MEMBER(CompanyID, "None"),
    MEMBER(Department, "None"),
    MEMBER(Position, "None"),
    MEMBER(TelOffice, "None"),
    MEMBER_DATE(EngagedDay, "2007-01-01"),
    MEMBER_DATE(LatestPromoted, "2007-01-01"),
    MEMBER_DATE(RetiredDay, "2100-01-01"),
    MEMBER(EMail, "None"),
    MEMBER(License1, "None"),
    MEMBER(License2, "None"),
    MEMBER(License3, "None"),
    MEMBER(Sex, "0"),
    MEMBER(Married, "0"),
    MEMBER(ResidentRegNo, "None"),
    MEMBER(TelHome, "None"),
    MEMBER(MobilePhone, "None"),
    MEMBER(CarName, "None"),
    MEMBER(Photo, "None"),
    MEMBER(ZipCode, "None"),
    MEMBER(Address, "None"),
    MEMBER(TempId, "0"),
    MEMBER(TempIdNumber, "0"),
    MEMBER(CardID2, "0"),
}};

#undef MEMBER
#undef MEMBER_DATE

void UserTable::Reserve(int index) {
    const auto size = static_cast<size_t>(std::clamp(index, 0, kCapacity) + 1);
    // DisplayName is resized last, so its size shows that the other columns are at least as long.
    if (DisplayName.size() >= size) return;
    for (const MemberColumn& c : kMember) (this->*c.field).resize(size);
    DisplayName.resize(size);
}

UserTable& Users() {
    static UserTable table;
    return table;
}

namespace {
// The same object is emptied: references from Users() stay valid, but indexes and pointers into
// its columns do not.
const program_values::OnReset kUsersReset([] { Users() = {}; });
}  // namespace

}  // namespace members
