// Whether two reads of worksheet rows hold the same cells, byte for byte: what the xlsx fuzz
// targets hold one read to against another.
#pragma once

#include <cstddef>
#include <string_view>

#include "users/xlsx_worksheet.h"

inline bool SameRows(const users::XlsxRows& a, const users::XlsxRows& b) {
    if (a.rows.size() != b.rows.size()) return false;
    for (size_t r = 0; r < a.rows.size(); ++r) {
        const auto x = a.rows[r], y = b.rows[r];
        if (x.size() != y.size()) return false;
        for (size_t c = 0; c < x.size(); ++c) {
            if (x[c].type != y[c].type || x[c].style != y[c].style || x[c].column != y[c].column)
                return false;
            if (std::string_view(a.bytes).substr(x[c].offset, x[c].size) !=
                std::string_view(b.bytes).substr(y[c].offset, y[c].size))
                return false;
        }
    }
    return true;
}
