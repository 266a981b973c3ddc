#pragma once
// The in-session toolbar's state without widgets: `ToolbarState` (pin, show, the one stored pin
// record), the 5 s auto-hide of an unpinned toolbar on the window's clock, and the handle's
// position and drag bounds as stored in the core's options.

#include "foundation/clock.h"
#include "foundation/observable.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <qcoro/qcorotask.h>

class Kestrine;
class WindowContext;

inline const QString kToolbarStateOption = QStringLiteral("remoteMenubarState");
inline const QString kCollapseToolbarOption = QStringLiteral("collapse_toolbar");
inline const QString kToolbarDragXOption = QStringLiteral("remote-menubar-drag-x");
inline const QString kToolbarDragLeftOption = QStringLiteral("remote-menubar-drag-left");
inline const QString kToolbarDragRightOption = QStringLiteral("remote-menubar-drag-right");

// One per remote tab, made with the tab and handed to its page and toolbar.
class ToolbarState : public QObject {
    Q_OBJECT
public:
    // Reads the pin record; a record that does not decode leaves the toolbar unpinned.
    explicit ToolbarState(WindowContext& ctx, QObject* parent = nullptr);

    Observable<bool> _pin{false};
    Observable<bool> show{false};

    bool pin() const { return _pin.value(); }
    bool showRead() const { return _showRead; }

    // Once per state: show becomes the negation of the session's collapse option.
    QCoro::Task<> initShow(QUuid sessionId);
    // Flips the stored collapse option (not awaited) and show, each on its own.
    void switchShow(QUuid sessionId);
    // Flips the pin and stores the record that new tabs read.
    QCoro::Task<> switchPin();

    // The pin of a "remoteMenubarState" text; false with a log line when it does not decode.
    static bool decodePin(const QString& text);

private:
    QCoro::Task<> _savePin();

    QPointer<WindowContext> _ctx;
    bool _showRead = false;
};

// The auto-hide of one toolbar: each trigger restarts a 5 s delay; when it runs out, an unpinned
// toolbar that is shown, with the pointer over the remote image and no drag going on, collapses.
// The stored collapse option is left as it is.
class ToolbarAutoHide : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kHideDelayMs = 5000;

    ToolbarAutoHide(Clock* clock, ToolbarState* state, Observable<bool>* dragging, QObject* parent = nullptr);

    void triggerAutoHide();
    // The remote page's enter/leave listener: true when the pointer entered the remote image.
    void onPointerOverImage(bool entered);
    bool pointerOverImage() const { return _pointerOverImage; }
    int counter() const { return _counter; }

private:
    void _debouncerHideProc();

    ClockTimer _timer;
    QPointer<ToolbarState> _state;
    QPointer<Observable<bool>> _dragging;
    bool _pointerOverImage = false;
    int _counter = 0;
};

// The handle's horizontal place: a fraction of the free width (the window's width less the
// handle's).
struct ToolbarDragBounds {
    double left = 0.0;
    double right = 1.0;
};

// Reads the two bounds from the local options; a bound that is empty or not a number is written
// back as its default ("0.0", "1.0") and the default used.
ToolbarDragBounds readToolbarDragBounds(Kestrine& core);
// The stored position of the session's handle: 0.5 when absent or not a number.
QCoro::Task<double> readToolbarDragPosition(WindowContext* ctx, QUuid sessionId);
// The position after a drop: the old position moved by the drag's distance over the free width,
// held within the bounds. A window not wider than the handle keeps the old position.
double toolbarDragEndPosition(double position, double dx, double windowWidth, double handleWidth,
                              const ToolbarDragBounds& bounds);
// Stores the position (not awaited).
void storeToolbarDragPosition(WindowContext& ctx, QUuid sessionId, double position);
