/*
 * Checks each UTF-16 unit for ASCII, then the length in legacy bytes; an empty text passes.
 */
#include "identity_text.h"

#include "legacy_text.h"

namespace vmset {

namespace {
constexpr int kIdentityBytes = 32;
}

int CheckIdentityText(const QString& text) {
    for (const QChar ch : text)
        if (ch.unicode() > 127) return 0;
    return ToLegacy(text).size() <= kIdentityBytes ? 1 : 0;
}

}  // namespace vmset
