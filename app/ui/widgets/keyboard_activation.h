#pragma once
// Keyboard use of the window's controls. Every control a pointer can press can also be reached
// with Tab and pressed with Space or Return:
// - `installKeyboardActivation` (once per process): Return or Enter on a focused button presses
//   it, as Space does (Qt presses push buttons on Return only inside QDialog);
// - `KeyActivation`, for the program's own clickable areas (the home page's copy icon and
//   settings link, the tab strip's tabs, the window buttons): Space, Return and Enter run the
//   area's action, and `paintFocusRing` shows where the focus is.

#include <QColor>
#include <QRectF>

class QKeyEvent;
class QPainter;

void installKeyboardActivation();

namespace keyboard {

// True when the key is Space, Return or Enter without a modifier other than the keypad's.
bool isActivationKey(const QKeyEvent* event);

// The focus ring of a self-drawn control: a rounded outline inside `rect`.
void paintFocusRing(QPainter& painter, const QRectF& rect, const QColor& color, double radius = 6);

}  // namespace keyboard
