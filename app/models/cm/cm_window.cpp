/*
 * Drives the connection-manager window through a WindowControl: the replacement set by setControl,
 * or else the window host's control for the context. Show and hide at start-up set the window up
 * and mark it started. Later calls act only after that start, and only when the opacity shows that
 * a change is needed. Placement puts the frame at the top-right of a screen's free area, and the
 * core is asked to hide the dock icon at start-up and on every later hide.
 */
#include "models/cm/cm_window.h"
#include "models/windows/windows_target.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "platform/window_control.h"
#include "platform/window_host.h"
#include "bridge/native_info.h"
#include "models/windows/multi_window_manager.h"
#include "models/windows/window_frames.h"

#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

CmWindow::CmWindow(WindowContext& ctx) : _ctx(&ctx) {}

bool CmWindow::compatibleUiMode() const {
    // An override set through setCompatibleUiMode wins; otherwise the Windows build number
    // decides.
    if (_compatibleOverride) return *_compatibleOverride;
    return useCompatibleUiMode(native::windowsBuildNumber());
}

WindowControl* CmWindow::control() const {
    if (_control) return _control.get();
    // The context is held by a QPointer, so once it is gone no control is found and callers return
    // without acting.
    if (!_ctx) return nullptr;
    return WindowHost::instance().controlOf(*_ctx);
}

void CmWindow::placeTopRight(WindowControl& c, int width, int height, bool byPointer) {
    QScreen* screen = nullptr;
    // The screen comes from the pointer when byPointer is set, else from the frame's centre. The
    // primary screen and then a 1280×800 area serve as fallbacks.
    if (byPointer) screen = QGuiApplication::screenAt(QCursor::pos());
    else if (const auto frame = c.frame()) screen = QGuiApplication::screenAt(frame->center().toPoint());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // The right edge of the frame meets the right edge of the screen's free area.
    c.setFrame(topRightFrame(area, width, height));
}

QRectF CmWindow::topRightFrame(const QRect& area, int width, int height) {
    // With a free area of (0, 0, 1920, 1040) and width 300, the frame starts at x 1620, y 0.
    return QRectF(area.x() + area.width() - width, area.y(), width, height);
}

void CmWindow::showAt(int width, int height) {
    WindowControl* c = control();
    if (!c) return;
    c->show();
    c->setSize(QSizeF(width, height));
    placeTopRight(*c, width, height, true);
}

void CmWindow::hideDock() {
    if (!_ctx) return;
    try {
        _ctx->core().mainHideDock();
    } catch (...) {
        // A failing core call is logged and does not stop the show or hide that called it.
        qDebug().noquote() << "Failed to hide the dock icon:" << currentExceptionText();
    }
}

void CmWindow::showCmWindow(bool isStartup) {
    WindowControl* c = control();
    if (!c) return;
    if (isStartup) {
        // The system title bar serves in the compatible interface mode.
        c->setTitleBarHidden(!compatibleUiMode());
        c->setSize(QSizeF(kWidth, kHeight));
        c->setAlwaysOnTop(true);
        hideDock();
        c->show();
        c->focus();
        c->setOpacity(1);
        placeTopRight(*c, kWidth, kHeight);
        _started = true;
        return;
    }
    if (!_started || c->opacity() == 1) return;
    c->setOpacity(1);
    c->focus();
    c->minimize();
    c->setSize(QSizeF(kWidth, kHeight));
    placeTopRight(*c, kWidth, kHeight);
    windowOnTop();
}

void CmWindow::hideCmWindow(bool isStartup) {
    WindowControl* c = control();
    if (!c) return;
    if (isStartup) {
        c->setOpacity(0);
        c->setTitleBarHidden(!compatibleUiMode());
        c->setSize(QSizeF(kWidth, kHeight));
        hideDock();
        c->minimize();
        c->hide();
        _started = true;
        return;
    }
    // Every later hide takes the dock icon away again, as the first one did.
    if (!_started || c->opacity() == 0) return;
    c->setOpacity(0);
    hideDock();
    c->minimize();
    c->hide();
}

void CmWindow::windowOnTop() {
    WindowControl* c = control();
    if (!c) return;
    if (c->isMinimized()) c->restore();
    c->show();
    c->focus();
    if (_ctx)
        spawn(_ctx->windowManager().registerActiveWindow(WindowHost::kMainWindowId),
              QStringLiteral("register the window as active"));
}

void CmWindow::minimize() {
    if (WindowControl* c = control()) c->minimize();
}

void CmWindow::close() {
    // While closing is set, further close requests do nothing.
    if (closing) return;
    if (WindowControl* c = control()) c->close();
}
