/*
 * Turns the screen lists of the core, the window host or the main window into rectangles. JSON
 * parsing stops at the first malformed entry, and core failures are logged and read as empty, so
 * callers always get a list, possibly empty, rather than an error.
 */
#include "models/windows/screen_rects.h"

#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "bridge/kestrine.h"
#include "platform/screens.h"
#include "platform/window_host.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPointer>

namespace {

// Reads a real number that must be present; false when absent or not a number.
bool readNumber(const QJsonObject& o, const char* key, double& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    // Every JSON number counts here, but a number given as text, such as "10", does not.
    if (!v.isDouble()) return false;
    out = v.toDouble();
    return true;
}

// A core read that must not break the caller: a failure is logged and read as `fallback`.
template <typename T, typename Fn>
T readOr(const char* what, T fallback, Fn fn) {
    try {
        return fn();
    } catch (...) {
        // The log line reads "Failed to <what>: <error>", for example "Failed to get displays:
        // ...".
        qDebug().noquote() << QStringLiteral("Failed to %1: %2").arg(QLatin1String(what), currentExceptionText());
        return fallback;
    }
}

}  // namespace

QList<QRectF> parseDisplayRects(const QString& text) {
    QList<QRectF> rects;
    // An empty text returns an empty list without logging; this is also the result when the core
    // read fails.
    if (text.isEmpty()) return rects;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        qDebug().noquote() << "Failed to parse displays: " + (error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a list"));
        return rects;
    }
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        double x = 0, y = 0, w = 0, h = 0;
        // A non-object entry gives an empty object and fails the same way; the rectangles parsed
        // before it are kept.
        if (!v.isObject() || !readNumber(o, "x", x) || !readNumber(o, "y", y) || !readNumber(o, "w", w) || !readNumber(o, "h", h)) {
            qDebug().noquote() << "Failed to parse displays: a display without x, y, w and h";
            return rects;
        }
        // The corners are (x, y) and (x+w, y+h); for example {"x": -1920, "y": 0, "w": 1920, "h":
        // 1080} spans from (-1920, 0) to (0, 1080).
        rects.append(QRectF(QPointF(x, y), QPointF(x + w, y + h)));
    }
    return rects;
}

QList<QRectF> getScreenListNotWayland(WindowContext& context) {
    return parseDisplayRects(readOr("get displays", QString(), [&] { return context.core().mainGetDisplays(); }));
}

QList<QRectF> parseScreenFrames(const QString& text) {
    QList<QRectF> rects;
    QJsonParseError error{};
    // Unlike parseDisplayRects, an empty text reaches the parser and is logged as a parse error.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        qDebug().noquote() << "Failed to parse screenList: " + (error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a list"));
        return rects;
    }
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject frame = v.toObject().value(QLatin1String("frame")).toObject();
        double l = 0, t = 0, r = 0, b = 0;
        if (!readNumber(frame, "l", l) || !readNumber(frame, "t", t) || !readNumber(frame, "r", r) || !readNumber(frame, "b", b)) {
            qDebug().noquote() << "Failed to parse screenList: a screen without its frame";
            return rects;
        }
        rects.append(QRectF(QPointF(l, t), QPointF(r, b)));
    }
    return rects;
}

QCoro::Task<QList<QRectF>> getScreenListWayland(WindowContext& contextRef) {
    QPointer<WindowContext> context(&contextRef);
    QList<QRectF> rects;
    const auto desktop = context->desktopType;
    // A window without an id, the main window and a cm window read the host's screens directly;
    // every other window must ask the main window.
    if (!context->windowId || (desktop && (*desktop == DesktopType::main || *desktop == DesktopType::cm))) {
        for (const ScreenInfo& s : WindowHost::instance().screens().screens()) rects.append(s.frame);
        co_return rects;
    }
    const QVariant answer =
        co_await WindowHost::instance().invokeMethod(*context, WindowHost::kMainWindowId, QStringLiteral("get_screen_list"), QString());
    co_return parseScreenFrames(answer.toString());
}

QCoro::Task<QList<QRectF>> getScreenRectList(WindowContext& context) {
    // When the Wayland check throws, the failure is logged and the non-Wayland path through the
    // core's display list is used.
    if (readOr("read main_current_is_wayland", false, [&] { return context.core().mainCurrentIsWayland(); })) {
        co_return co_await getScreenListWayland(context);
    }
    co_return getScreenListNotWayland(context);
}

std::optional<QRectF> parseParamScreenRect(const QVariantMap& params) {
    const auto it = params.constFind(QStringLiteral("screen_rect"));
    // A missing, invalid or null entry gives none without logging; only an entry that is present
    // but malformed is logged.
    if (it == params.cend() || !it->isValid() || it->isNull()) return std::nullopt;
    const QJsonObject o = QJsonValue::fromVariant(*it).toObject();
    double l = 0, t = 0, r = 0, b = 0;
    if (!readNumber(o, "l", l) || !readNumber(o, "t", t) || !readNumber(o, "r", r) || !readNumber(o, "b", b)) {
        qDebug().noquote() << "Failed to parse screen_rect: expected the numbers l, t, r and b";
        return std::nullopt;
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}
