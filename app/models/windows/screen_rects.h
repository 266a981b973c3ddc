#pragma once
// The screen rectangles that windows are fitted to: the core's display list, or on Wayland the
// main window's screen list, and the screen a request names.

#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <qcoro/qcorotask.h>

class WindowContext;

QCoro::Task<QList<QRectF>> getScreenRectList(WindowContext& context);
QList<QRectF> getScreenListNotWayland(WindowContext& context);
QCoro::Task<QList<QRectF>> getScreenListWayland(WindowContext& context);
// The core's display list ([{"x", "y", "w", "h"}, ...]) and the main window's screen list
// ([{"frame": {"l", "t", "r", "b"}}, ...]) as rectangles; reading stops (logged) at the first
// entry without its numbers, keeping the ones before it.
QList<QRectF> parseDisplayRects(const QString& text);
QList<QRectF> parseScreenFrames(const QString& text);

// The "screen_rect" ({"l", "t", "r", "b"}) of a request's parameters, or none.
std::optional<QRectF> parseParamScreenRect(const QVariantMap& params);
