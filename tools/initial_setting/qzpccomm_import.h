// The device link as this tool imports it: libQZPCCOMM.so bound by ordinal, once, when the
// program first asks for it.
#pragma once

#include "qzpccomm_binding.h"

namespace vmset {

using qz::QzpccommApi;

// The imported operations; a library without one of them stops the program.
const QzpccommApi& Qzpccomm();

}  // namespace vmset
