// The tool's icon, drawn rather than shipped as a file.
#pragma once

#include <QIcon>

namespace vmset {

QIcon VmsetIcon();

}  // namespace vmset
