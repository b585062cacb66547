/*
 * Resolves the link functions on the first Link() call by searching the library's table for each
 * ordinal, then hands out one shared set of typed pointers, or nullptr if any is missing.
 */
#include "link_ordinals.h"

#include <qzpccomm.h>

namespace zentrim {

namespace {

template <typename F>
bool Bind(int ordinal, F*& out) {
    // The entry with ordinal 0 ends the table.
    for (const QzOrdinal* o = QZPCCOMM_Ordinals; o->ordinal != 0; ++o) {
        if (o->ordinal == ordinal) {
            out = reinterpret_cast<F*>(o->function);
            return true;
        }
    }
    return false;
}

LinkOrdinals* Resolve() {
    static LinkOrdinals link;
    const bool all = Bind(3, link.StartTcpX) && Bind(5, link.SetMachineIDX) &&
                     Bind(6, link.SendCommandX) && Bind(7, link.RecExeResultX) &&
                     Bind(8, link.SendDataX) && Bind(10, link.SendBigDataX) &&
                     Bind(11, link.RecBigDataX) && Bind(13, link.EndX);
    return all ? &link : nullptr;
}

}  // namespace

const LinkOrdinals* Link() {
    static const LinkOrdinals* resolved = Resolve();
    return resolved;
}

}  // namespace zentrim
