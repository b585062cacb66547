/*
 * Copies the library's ordinal table into a struct of typed function pointers on the first call of
 * Qzpccomm() and hands out that same struct afterwards. An ordinal that cannot be found ends the
 * process, so callers never meet a null slot.
 */
#include "qzpccomm_binding.h"

#include <cstdio>
#include <cstdlib>

#include "qzpccomm.h"

namespace vmset {

namespace {

void (*Ordinal(int ordinal))(void) {
    // An entry with ordinal 0 ends the table; one without a function is passed over and counts as
    // missing.
    for (const QzOrdinal* e = QZPCCOMM_Ordinals; e->ordinal != 0; ++e)
        if (e->ordinal == ordinal && e->function) return e->function;
    std::fprintf(stderr, "VMSET: libQZPCCOMM.so has no ordinal %d\n", ordinal);
    std::abort();
}

template <typename F>
void Bind(F& slot, int ordinal) {
    // The cast checks nothing: the slot's signature must be that of the function behind the
    // number.
    slot = reinterpret_cast<F>(Ordinal(ordinal));
}

QzpccommApi BindAll() {
    QzpccommApi api{};
    Bind(api.StartComX, 1);
    Bind(api.StartTcpX, 3);
    Bind(api.SetMachineIDX, 5);
    Bind(api.SendCommandX, 6);
    Bind(api.RecExeResultX, 7);
    Bind(api.SendDataX, 8);
    Bind(api.RecDataX, 9);
    Bind(api.SendBigDataX, 10);
    Bind(api.RecBigDataX, 11);
    Bind(api.EndX, 13);
    Bind(api.GetPercentX, 14);
    return api;
}

}  // namespace

const QzpccommApi& Qzpccomm() {
    static const QzpccommApi api = BindAll();
    return api;
}

}  // namespace vmset
