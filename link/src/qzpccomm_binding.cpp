// libQZPCCOMM.so's operations bound from its ordinal table.
#include "qzpccomm_binding.h"

#include <optional>

namespace qz {

namespace {

struct Binding {
    QzpccommApi api;
    std::optional<QzpccommOrdinal> missing;

    // F is deduced from the slot, so the table's generic pointer is cast back to the slot's own
    // function type.
    template <typename F>
    void Bind(F& slot, QzpccommOrdinal ordinal) {
        // The walk goes on after a match, so of two entries with one ordinal the later would win.
        for (const QzOrdinal* e = QZPCCOMM_Ordinals; e->ordinal != 0; ++e)
            if (e->ordinal == static_cast<int>(ordinal)) slot = reinterpret_cast<F>(e->function);
        // Only the first absent ordinal is kept, as the one to report.
        if (!slot && !missing) missing = ordinal;
    }
};

Binding BindAll() {
    using O = QzpccommOrdinal;
    Binding b;
    b.Bind(b.api.StartComX, O::StartComX);
    b.Bind(b.api.StartTcpX, O::StartTcpX);
    b.Bind(b.api.SetMachineIDX, O::SetMachineIDX);
    b.Bind(b.api.SendCommandX, O::SendCommandX);
    b.Bind(b.api.RecExeResultX, O::RecExeResultX);
    b.Bind(b.api.SendDataX, O::SendDataX);
    b.Bind(b.api.RecDataX, O::RecDataX);
    b.Bind(b.api.SendBigDataX, O::SendBigDataX);
    b.Bind(b.api.RecBigDataX, O::RecBigDataX);
    b.Bind(b.api.EndX, O::EndX);
    b.Bind(b.api.GetPercentX, O::GetPercentX);
    return b;
}

}  // namespace

// The static is filled once, even when threads race to the first call. A single absent function
// gives null for the whole set, and missing is written only then.
const QzpccommApi* BindQzpccomm(QzpccommOrdinal* missing) {
    static const Binding bound = BindAll();
    if (bound.missing && missing) *missing = *bound.missing;
    return bound.missing ? nullptr : &bound.api;
}

}  // namespace qz
