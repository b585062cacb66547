// UserTable: the users of the table Member as the whole program reads them, one text column
// per field, indexed from 1 to UserTableCount (16-bit, so at most 32767 users).
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace members {

constexpr int kCapacity = 90000;  // the room other routines check indexes against
constexpr int kMaxUsers = 32767;  // what the 16-bit count can hold
constexpr int kMemberColumns = 37;

struct UserTable {
    using Column = std::vector<QString>;  // index 0 holds nothing

    int16_t UserTableCount = 0;
    Column UserID, FirstName, MiddleName, LastName, UserClass, UserMode, ID, Password, CardType,
        CardAttribute, FacilityCode, CardID, TimeZoneNo1, TimeZoneNo2, CompanyID, Department,
        Position, TelOffice, EngagedDay, LatestPromoted, RetiredDay, EMail, License1, License2,
        License3, Sex, Married, ResidentRegNo, TelHome, MobilePhone, CarName, Photo, ZipCode,
        Address, TempId, TempIdNumber, CardID2;
    Column DisplayName;  // composed from the name parts; not stored

    // Makes indexes up to `index` (at most kCapacity) usable in every column.
    void Reserve(int index);
};

// The most characters the user editor's boxes take; the Excel import holds its rows to the same,
// so that no edit and save cuts what an import stored.
namespace FieldLength {
constexpr int kName = 20;  // each of the first, middle and last name
constexpr int kLoginID = 25;
constexpr int kPassword = 25;
constexpr int kCardID = 16;
constexpr int kFacilityCode = 25;
constexpr int kCompanyID = 8;
constexpr int kText = 25;  // department, position, office telephone
}  // namespace FieldLength

// The 37 columns of Member in the order the routines read and write them.
struct MemberColumn {
    const char* name;
    UserTable::Column UserTable::*field;
    const char* when_null;  // the text a Null reads as
    bool date;
};
extern const std::array<MemberColumn, kMemberColumns> kMember;

// The program-wide table.
UserTable& Users();

}  // namespace members
