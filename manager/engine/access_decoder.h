// Access records (a card, finger or ID presented at a door) into the current event.
#pragma once

#include <QString>
#include <cstdint>

#include "config/event_record.h"
#include "data/site_link.h"
#include "engine/log_records.h"

namespace engine {

// "00000123"; a negative number keeps its sign: "-00000001".
QString EightDigits(int32_t value);
// The verify-method text with the score and the flags: "by FP(Score = 57 ) [LT] [AR]".
QString AccessDescription(int32_t method, int32_t score);

// Fills every text of the event, the user index and the controller's door values; returns the
// level (Granted or Denied). Throws std::out_of_range for a controller outside 0 to 400 or a
// function key below -1. The site gives the mobile-card and door-open requester names.
int DecodeAccessRecord(const AccessRecord& record, EventRecord& event,
                       SiteLink& site = NoSiteLink());

}  // namespace engine
