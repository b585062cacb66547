/*
 * Holds the one shared settings record, created on first use and put back to a default-built one
 * by a registered reset, and reads or sets the 1-based characters of INTER.
 */
#include "config/setup_config.h"

#include "config/program_values.h"

SetupConfig& Setup() {
    static SetupConfig config;
    return config;
}

namespace {
const program_values::OnReset kSetupReset([] { Setup() = SetupConfig{}; });
}  // namespace

QChar InterChar(const SetupConfig& config, int position) {
    if (position < 1 || position > config.INTER.size()) return QChar();
    return config.INTER.at(position - 1);
}

bool InterOn(const SetupConfig& config, int position) {
    return InterChar(config, position) == u'1';
}

// With INTER "1", switching position 3 on gives "101".
void SetInter(SetupConfig& config, int position, bool on) {
    if (position < 1) return;
    while (config.INTER.size() < position) config.INTER += u'0';
    config.INTER[position - 1] = on ? u'1' : u'0';
}
