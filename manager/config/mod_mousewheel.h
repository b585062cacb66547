// Mod_MouseWheel: one wheel notch over a hooked form scrolls its grid by a whole page.
#pragma once

class QObject;
class QTableWidget;
class QWidget;

namespace Mod_MouseWheel {

// Removes any hook in place first, so at most one form is hooked program-wide. From then on a
// vertical wheel event reaching the form, the grid, its viewport or its vertical scroll bar
// becomes a MouseWheelScroll of the grid and goes no further; every other event passes as it was.
void HookMouseWheel(QWidget* form, QTableWidget* grid);

// Gives the hooked form its own event handling back; harmless without a hook.
void UnhookMouseWheel();

// Whether `form` is the hooked form; compares identity only, so it also answers for a form that
// is being destroyed.
bool IsHookedForm(const QObject* form);

// rotation > 0 (wheel away from the user) pages up, anything else pages down; a page is the
// grid's visible height over the height of its first row, at least 10 rows. Key state and
// position are not used.
void MouseWheelScroll(int keyState, int rotation, int x, int y, QTableWidget* grid);

}  // namespace Mod_MouseWheel
