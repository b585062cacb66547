// ApplyFormFont: the FONTNAME face for a form and every control on it.
#pragma once

#include <QString>

#include "config/setup_config.h"

class QWidget;

// Only the face changes; each control keeps its size, weight and style. A blank FONTNAME
// means "Arial".
void ApplyFormFont(QWidget* form, const SetupConfig& config = Setup());
