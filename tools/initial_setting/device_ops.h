// The smaller operations on a connected terminal: MAC address, restart, sensor adjustment,
// touch keys, resource upload and the fingerprint template batch.
#pragma once

#include <QString>

#include "address_text.h"
#include "operation_view.h"
#include "qzpccomm_import.h"
#include "touch_key_table.h"

namespace vmset {

constexpr int kTemplateBytes = 1404;
constexpr qint64 kMaxResourceBytes = 1572864;

int WriteMacAddress(const QzpccommApi& api, const MacBytes& mac);
// The next terminal's address: one more in the last three bytes. False when they are used up
// (the maker's part of the address must not change).
bool NextMacAddress(MacBytes& mac);
int RestartTerminal(const QzpccommApi& api);
int AdjustSensor(const QzpccommApi& api);
int WriteTouchKeySense(const QzpccommApi& api, const TouchKeyTable& table);
int WriteResource(const QzpccommApi& api, const QString& path, OperationView& view);
// count: the finger count, or 0 for the count the terminal's type names.
int EnrollTemplateBatch(const QzpccommApi& api, const QString& path, int count,
                        OperationView& view);

}  // namespace vmset
