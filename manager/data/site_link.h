// SiteLink: what the rest of the program asks of the site's own database (the mobile-card
// service's tables, the enrolment view and its history copy) and of the door-open request
// server. This base does nothing, so the engine and the user windows run without a site; the
// program plugs in the site integration's.
#pragma once

#include <QSqlRecord>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "config/event_record.h"

class SiteLink {
  public:
    virtual ~SiteLink() = default;

    // The door-open request server's requester name (KioskRequestName).
    virtual QString KioskRequestName() { return {}; }
    // The mobile-card name of a user ID (tb_door_view, tb_door_del); empty when none is found.
    virtual QString MobileCardName(const QString& /*user_id*/) { return {}; }
    // The row of tb_door_view for a member number (no leading zeros): its nm and mobile_id.
    // False when there is none or the site database cannot be asked.
    virtual bool DoorViewMember(const QString& /*member_id*/, QString& /*name*/,
                                QString& /*mobile_id*/) {
        return false;
    }
    // The mobile-card requests of one member carried out now, whatever their state
    // (fnc_tb_door_view with MobileMemberRequest set).
    virtual void MobileMemberRequest(const QString& /*member_id*/) {}
    // The site history row of an access event (fnc_quenbydoor_event).
    virtual void fnc_quenbydoor_event(const EventRecord& /*event*/) {}
    // The user at `index` of UserTable into the site's enrolment view: mode 1 new, 0 edited,
    // 2 about to be deleted. Failures go to the error log, never to a box.
    virtual void fnc_quenbysave(int16_t /*mode*/, int16_t /*index*/) {}
    // What the user transfer screen lists of the site: the mobile-card requests (tb_door_view:
    // control_num, door_name, ip, member_id, mobile_id, nm, state) and the site enrolment view
    // (vQuenbydoor: d_gisu, d_userid, d_cardno, d_name, d_type); nothing when they cannot be
    // read.
    virtual std::optional<std::vector<QSqlRecord>> MobileRequestRows() { return std::nullopt; }
    virtual std::optional<std::vector<QSqlRecord>> SiteEnrolmentRows() { return std::nullopt; }
};

// One shared instance that does nothing.
SiteLink& NoSiteLink();
