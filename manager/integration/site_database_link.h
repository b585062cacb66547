// The site integration's SiteLink: the look-ups and copies of Mod_Process over the site's
// database, its mobile-card job for one member, and the door-open server's requester name.
#pragma once

#include <functional>
#include <utility>

#include "data/site_link.h"

class EventEngine;

namespace Mod_Process {

class SiteDatabaseLink : public SiteLink {
  public:
    // engine: the engine the mobile-card job routes its events through; null while the
    // program has none.
    explicit SiteDatabaseLink(std::function<EventEngine*()> engine) : engine_(std::move(engine)) {}

    QString KioskRequestName() override;
    QString MobileCardName(const QString& user_id) override;
    bool DoorViewMember(const QString& member_id, QString& name, QString& mobile_id) override;
    void MobileMemberRequest(const QString& member_id) override;
    void fnc_quenbydoor_event(const EventRecord& event) override;
    void fnc_quenbysave(int16_t mode, int16_t index) override;
    std::optional<std::vector<QSqlRecord>> MobileRequestRows() override;
    std::optional<std::vector<QSqlRecord>> SiteEnrolmentRows() override;

  private:
    std::function<EventEngine*()> engine_;
};

}  // namespace Mod_Process
