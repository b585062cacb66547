/*
 * Hands out the table that qz::BindQzpccomm gives; without one it prints the ordinal reported as
 * missing and aborts.
 */
#include "qzpccomm_import.h"

#include <cstdio>
#include <cstdlib>

namespace vmset {

const QzpccommApi& Qzpccomm() {
    qz::QzpccommOrdinal missing{};
    const QzpccommApi* api = qz::BindQzpccomm(&missing);
    if (!api) {
        std::fprintf(stderr, "VMSET: libQZPCCOMM.so has no ordinal %d\n",
                     static_cast<int>(missing));
        std::abort();
    }
    return *api;
}

}  // namespace vmset
