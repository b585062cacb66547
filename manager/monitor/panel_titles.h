// The framed titles of the monitor's setting forms.
#pragma once

class QWidget;

// Each framed title on the form keeps a button's margin between its caption and its edge, in
// any language.
void KeepTitleMargins(QWidget* form);
