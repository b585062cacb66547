// MobileMemberRequest: the member whose mobile-card requests the mobile-card job carries out
// next, whatever their state; empty at rest (the job then takes the pending ones).
#pragma once

#include <QString>

namespace Mod_Process {

inline QString& MobileMemberRequest() {
    static QString member;
    return member;
}

}  // namespace Mod_Process
