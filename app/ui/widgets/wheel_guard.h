#pragma once
// Controls that change a value with the mouse wheel (drop-downs, spin boxes, sliders) take the
// wheel only while they hold the keyboard focus. Without it the wheel scrolls the page or dialog
// they sit in, so scrolling a settings page with the pointer over the language chooser scrolls
// the page instead of switching the language. The wheel does not give them the focus either
// (Qt::StrongFocus: a click or Tab does).

class QWheelEvent;
class QWidget;

// Guards one control (owned by it).
void guardWheel(QWidget* control);

// Hands a wheel turn over a widget to the nearest scrolling area around it, which scrolls;
// false when none is there (the turn is then left to go up the widget tree).
bool passWheelToScrollingAncestor(QWidget* widget, QWheelEvent* wheel);
