// The whole numbers the program's tables hold as text (a UserID, a time-zone number, a card
// type): the text's leading number (NumberText::Val) rounded half to even, 0 when there is
// none or it does not fit.
#pragma once

#include <QString>
#include <cstdint>

namespace NumberText {

// As a 32-bit integer; a controller's user number is this of the UserID.
int32_t WholeNumber(const QString& text);
// As a 16-bit integer.
int16_t ShortNumber(const QString& text);

}  // namespace NumberText
