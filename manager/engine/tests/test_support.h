// The engine's shared world under its earlier names, for code not yet moved to testing/.
#pragma once

#include "testing/engine_world.h"

using managertest::EngineWorld;
using managertest::FixedClock;
