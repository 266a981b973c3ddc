#include "ui/qt_platform/qt_window_control.h"

#include "models/windows/physical_pixels.h"
#include "platform/screens.h"
#include "platform/window_host.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>






QtWindowControl::QtWindowControl(QWidget* window, QObject* parent) : WindowControl(parent), _window(window) {
    if (_window) {
        _window->installEventFilter(this);
        connect(_window, &QObject::destroyed, this, [this] {
            if (!_closedEmitted) {
                _closedEmitted = true;
                Q_EMIT closed();
            }
        });
    }
}

QtWindowControl::~QtWindowControl() {
    if (_window) _window->removeEventFilter(this);
}

void QtWindowControl::show() {
    if (!_window) return;
    if (_window->isMinimized()) restore();
    _window->show();
}

void QtWindowControl::hide() {
    if (_window) _window->hide();
}

void QtWindowControl::close() {
    if (_window) _window->close();
}

void QtWindowControl::focus() {
    if (!_window) return;
    _window->raise();
    _window->activateWindow();
}

void QtWindowControl::minimize() {
    if (_window) _window->setWindowState(_window->windowState() | Qt::WindowMinimized);
}

void QtWindowControl::maximize() {
    if (!_window) return;
    _window->setWindowState((_window->windowState() & ~(Qt::WindowMinimized | Qt::WindowFullScreen)) | Qt::WindowMaximized);
    if (!_window->isVisible()) _window->show();
}

void QtWindowControl::unmaximize() {
    if (!_window) return;
    _window->setWindowState(_window->windowState() & ~Qt::WindowMaximized);
}

void QtWindowControl::restore() {
    if (!_window) return;
    _window->setWindowState(_window->windowState() & ~Qt::WindowMinimized);
    if (!_window->isVisible()) _window->show();
}

bool QtWindowControl::isVisible() const { return _window && _window->isVisible(); }
bool QtWindowControl::isMinimized() const { return _window && (_window->windowState() & Qt::WindowMinimized); }
bool QtWindowControl::isMaximized() const { return _window && (_window->windowState() & Qt::WindowMaximized); }
bool QtWindowControl::isFocused() const { return _window && _window->isActiveWindow(); }

void QtWindowControl::setFullScreen(bool on) {
    if (!_window || on == isFullScreen()) return;
    if (on) {
        _maximizedBeforeFullScreen = isMaximized();
        _window->setWindowState((_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
    } else {
        Qt::WindowStates state = _window->windowState() & ~Qt::WindowFullScreen;
        if (_maximizedBeforeFullScreen) state |= Qt::WindowMaximized;
        _window->setWindowState(state);
    }
    if (!_window->isVisible()) _window->show();
}

bool QtWindowControl::isFullScreen() const { return _window && (_window->windowState() & Qt::WindowFullScreen); }

void QtWindowControl::setOpacity(double opacity) {
    if (_window) _window->setWindowOpacity(qBound(0.0, opacity, 1.0));
}

double QtWindowControl::opacity() const { return _window ? _window->windowOpacity() : 0.0; }

// The frame's position is that of the window's outer edge, decoration included (QWidget::pos and
// move), its size that of the content (size and resize). Qt keeps this pair consistent whether the
// window is shown, hidden or not yet shown. The content's position (geometry) is not: a window
// placed while hidden learns its decoration only when shown, so a frame read from a hidden window
// lacked the decoration's offset and the window moved by it at each restart.
std::optional<QRectF> QtWindowControl::frame() const {
    if (!_window) return std::nullopt;
    return QRectF(QPointF(_window->pos()), QSizeF(_window->size()));
}

// The available area of the screen a frame is meant for: the one under its centre, else the one
// under the window's own centre, else the primary screen. The window host's screens are the ones
// saved frames are read against too.
static QRectF availableAreaFor(const QWidget* window, const QRectF& frame) {
    const QList<ScreenInfo> screens = WindowHost::instance().screens().screens();
    std::optional<ScreenInfo> screen = screenAt(screens, frame.center());
    if (!screen && window) screen = screenAt(screens, QRectF(window->frameGeometry()).center());
    if (!screen && !screens.isEmpty()) screen = screens.first();
    return screen ? screen->visibleFrame : QRectF();
}

QSize QtWindowControl::contentMinimumSize() const {
    // The style decides the content's sizes: polished now, as it would be when shown.
    _window->ensurePolished();
    const QLayout* layout = _window->layout();
    return layout ? layout->totalMinimumSize() : QSize(0, 0);
}

void QtWindowControl::setFrame(const QRectF& frame) {
    if (!_window) return;
    // A resizable window takes at least its content's minimum size, so the frame grows to it
    // before it is fitted to the screen: grown only when shown, a frame chosen at another scale
    // would reach past the screen's edge. Sizes are logical: at a scale of 2 a default or saved
    // frame may also be larger than the screen.
    const QSize minimum = _resizable ? contentMinimumSize() : QSize(0, 0);
    const QRect r =
        physical::fitInside(QRectF(frame.topLeft(), frame.size().expandedTo(minimum)), availableAreaFor(_window, frame)).toRect();
    if (_resizable) {
        // Only a screen smaller than that minimum makes the window smaller, on that side alone
        // (0 leaves the side to the layout).
        const QSize limit(r.width() < minimum.width() ? r.width() : 0, r.height() < minimum.height() ? r.height() : 0);
        if (limit != _screenMinimum) {
            _screenMinimum = limit;
            _window->setMinimumSize(limit);
        }
    } else {
        _window->setFixedSize(r.size());
    }
    _window->resize(r.size());
    _window->move(r.topLeft());
}

void QtWindowControl::center() {
    if (!_window) return;
    QScreen* screen = _window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect r = _window->geometry();
    r.moveCenter(screen->availableGeometry().center());
    _window->move(r.topLeft());
}

void QtWindowControl::setTitle(const QString& title) {
    if (_window) _window->setWindowTitle(title);
}

QString QtWindowControl::title() const { return _window ? _window->windowTitle() : QString(); }

void QtWindowControl::setResizable(bool resizable) {
    _resizable = resizable;
    if (!_window) return;
    if (resizable) {
        _window->setMinimumSize(_screenMinimum);
        _window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        _window->setFixedSize(_window->size());
    }
}

bool QtWindowControl::isResizable() const { return _resizable; }

void QtWindowControl::setFlag(Qt::WindowType flag, bool on) {
    if (!_window || _window->windowFlags().testFlag(flag) == on) return;
    const bool visible = _window->isVisible();
    _window->setWindowFlag(flag, on);  // hides the window on most platforms
    if (visible) _window->show();
}

void QtWindowControl::setAlwaysOnTop(bool onTop) { setFlag(Qt::WindowStaysOnTopHint, onTop); }

bool QtWindowControl::isAlwaysOnTop() const {
    return _window && _window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void QtWindowControl::setPreventClose(bool prevent) { _preventClose = prevent; }
bool QtWindowControl::isPreventClose() const { return _preventClose; }

void QtWindowControl::setTitleBarHidden(bool hidden) { setFlag(Qt::FramelessWindowHint, hidden); }

bool QtWindowControl::isTitleBarHidden() const {
    return _window && _window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

void QtWindowControl::startDragging() {
    if (!_window) return;
    if (QWindow* handle = _window->windowHandle(); handle && handle->startSystemMove()) return;
    // No system move here: follow the pointer until the button goes up.
    _manualDrag = true;
    _dragOffset = QCursor::pos() - _window->pos();
    _window->grabMouse();
}

void QtWindowControl::endManualDrag() {
    if (!_manualDrag) return;
    _manualDrag = false;
    if (_window) _window->releaseMouse();
}

bool QtWindowControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _window) return false;
    switch (event->type()) {
        case QEvent::WindowStateChange: {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            const Qt::WindowStates before = change->oldState();
            const Qt::WindowStates now = _window->windowState();
            if ((now & Qt::WindowMinimized) && !(before & Qt::WindowMinimized)) Q_EMIT windowEvent(WindowEvent::minimize);
            if (!(now & Qt::WindowMinimized) && (before & Qt::WindowMinimized)) Q_EMIT windowEvent(WindowEvent::restore);
            if ((now & Qt::WindowMaximized) && !(before & Qt::WindowMaximized)) Q_EMIT windowEvent(WindowEvent::maximize);
            if (!(now & Qt::WindowMaximized) && (before & Qt::WindowMaximized)) Q_EMIT windowEvent(WindowEvent::unmaximize);
            break;
        }
        case QEvent::WindowActivate: Q_EMIT windowEvent(WindowEvent::focus); break;
        case QEvent::WindowDeactivate: Q_EMIT windowEvent(WindowEvent::blur); break;
        case QEvent::Move: Q_EMIT windowEvent(WindowEvent::moved); break;
        case QEvent::Resize: Q_EMIT windowEvent(WindowEvent::resized); break;
        case QEvent::Close:
            if (_preventClose) {
                event->ignore();
                Q_EMIT windowEvent(WindowEvent::close);
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (_manualDrag) {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                _window->move(mouse->globalPosition().toPoint() - _dragOffset);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (_manualDrag) {
                endManualDrag();
                return true;
            }
            break;
        default: break;
    }
    return false;
}
