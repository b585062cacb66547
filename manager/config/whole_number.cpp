/*
 * Turns table text into integers, with one template serving both widths.
 */
#include "config/whole_number.h"

#include <limits>

#include "config/number_text.h"

namespace NumberText {

namespace {

// The limits come from the result type: "40000" gives 40000 as 32 bits but 0 as 16 bits.
template <typename Whole>
Whole Rounded(const QString& text) {
    return static_cast<Whole>(Round(Val(text.toStdString()), std::numeric_limits<Whole>::min(),
                                    std::numeric_limits<Whole>::max())
                                  .value_or(0));
}

}  // namespace

int32_t WholeNumber(const QString& text) {
    return Rounded<int32_t>(text);
}

int16_t ShortNumber(const QString& text) {
    return Rounded<int16_t>(text);
}

}  // namespace NumberText
