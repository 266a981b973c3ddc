/*
 * Drives the connection-manager window through a WindowControl: the one set by setControl wins,
 * otherwise the window host's control for the context. Start-up calls configure the window and set
 * _started. Later show and hide calls act only after that, and only when the opacity differs from
 * the target. Showing also places the window at the top-right of its screen and brings it to the
 * front.
 */
#include "models/cm_window.h"

#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "platform/window_control.h"
#include "platform/window_host.h"
#include "models/multi_window_manager.h"

#include <QGuiApplication>
#include <QScreen>

CmWindow::CmWindow(WindowContext& ctx) : _ctx(&ctx) {}

// Without a set control and without a live context there is no control, and every caller below
// then returns doing nothing.
WindowControl* CmWindow::control() const {
    if (_control) return _control.get();
    if (!_ctx) return nullptr;
    return WindowHost::instance().controlOf(*_ctx);
}

void CmWindow::placeTopRight(WindowControl& c) {
    QScreen* screen = nullptr;
    // The screen under the frame's centre is chosen; the primary screen stands in when the frame
    // is unknown or off every screen.
    if (const auto frame = c.frame()) screen = QGuiApplication::screenAt(frame->center().toPoint());
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen at all, a 1280x800 area is assumed.
    const QRectF area = screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1280, 800);
    c.setFrame(QRectF(area.right() + 1 - kWidth, area.top(), kWidth, kHeight));
}

void CmWindow::showCmWindow(bool isStartup) {
    WindowControl* c = control();
    if (!c) return;
    if (isStartup) {
        c->setTitleBarHidden(true);
        c->setSize(QSizeF(kWidth, kHeight));
        c->setAlwaysOnTop(true);
        c->show();
        c->focus();
        c->setOpacity(1);
        placeTopRight(*c);
        _started = true;
        return;
    }
    // Opacity 1 already means shown, so repeated status ticks do nothing here; an unstarted window
    // is left alone.
    if (!_started || c->opacity() == 1) return;
    c->setOpacity(1);
    c->focus();
    // windowOnTop, run last, restores this minimised window, then shows and focuses it.
    c->minimize();
    c->setSize(QSizeF(kWidth, kHeight));
    placeTopRight(*c);
    windowOnTop();
}

void CmWindow::hideCmWindow(bool isStartup) {
    WindowControl* c = control();
    if (!c) return;
    if (isStartup) {
        c->setOpacity(0);
        c->setTitleBarHidden(true);
        c->setSize(QSizeF(kWidth, kHeight));
        c->minimize();
        c->hide();
        _started = true;
        return;
    }
    // Opacity 0 already means hidden, so repeated calls are no-ops.
    if (!_started || c->opacity() == 0) return;
    c->setOpacity(0);
    c->minimize();
    c->hide();
}

void CmWindow::windowOnTop() {
    WindowControl* c = control();
    if (!c) return;
    if (c->isMinimized()) c->restore();
    c->show();
    c->focus();
    // Registration of the main window id runs as a detached task through spawn, so windowOnTop
    // returns without waiting for it.
    if (_ctx)
        spawn(_ctx->windowManager().registerActiveWindow(WindowHost::kMainWindowId),
              QStringLiteral("register the window as active"));
}

void CmWindow::minimize() {
    if (WindowControl* c = control()) c->minimize();
}

void CmWindow::close() {
    if (WindowControl* c = control()) c->close();
}
