// The identity texts (manufacturer, release date, serial number, product name and type) that
// the settings record carries in fixed 8-bit fields.
#pragma once

#include <QString>

namespace vmset {

// 1 when the text may be written as an identity text: plain ASCII, at most 32 bytes.
int CheckIdentityText(const QString& text);

}  // namespace vmset
