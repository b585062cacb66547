#include "shell/program_end.h"

#include <cstdio>
#include <cstdlib>

#include "config/program_values.h"

namespace shell {

namespace {
ProgramEnder& Installed() {
    static ProgramEnder ender;
    return ender;
}

const program_values::OnReset kEnderReset([] { Installed() = nullptr; });
}  // namespace

void EndProgram(int code) {
    if (Installed()) {
        Installed()(code);
        return;
    }
    // At once: no destructor of a window or of the application may run a handler of its own.
    std::fflush(nullptr);
    std::_Exit(code);
}

ProgramEnder SetProgramEnd(ProgramEnder ender) {
    ProgramEnder old = std::move(Installed());
    Installed() = std::move(ender);
    return old;
}

}  // namespace shell
