/*
 * Saves and restores window frames as JSON text in the core's local UI options, under one key per
 * window kind. Saving takes the live frame from the window host's control. When the window is
 * maximised or full screen it re-saves the stored normal frame instead, records the scale of the
 * screen under the position, and for remote desktop windows also copies the frame to each peer the
 * window reports. Restoring prefers the peer's copy and converts the stored units to the current
 * screens. It then offsets remote desktop windows, clamps size and place, and applies full screen
 * or maximise after a delay. noteFittedRestore and keepsFittedRestore share the control's
 * fitted-restore frame.
 */
#include "models/windows/window_frames.h"

#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "bridge/kestrine.h"
#include "platform/screens.h"
#include "platform/window_control.h"
#include "platform/window_host.h"
#include "models/windows/state_model.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <algorithm>

namespace {

// Seventeen significant digits give the same double back when the text is parsed; none is written
// as JSON null.
QString numberText(const std::optional<double>& v) {
    if (!v) return QStringLiteral("null");
    return QString::number(*v, 'g', 17);
}

QString boolText(const std::optional<bool>& v) {
    if (!v) return QStringLiteral("null");
    return *v ? QStringLiteral("true") : QStringLiteral("false");
}

QString pointText(const QPointF& p) { return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()); }

// Every type other than Main counts as a sub-window and needs a window id to save or restore.
bool isSubWindowType(WindowType type) { return type != WindowType::Main; }

// A core read that must not break the caller: failures are logged and read as empty.
template <typename Fn>
QString safeRead(const char* what, Fn fn) {
    try {
        return fn();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to %1: %2").arg(QLatin1String(what), currentExceptionText());
        return {};
    }
}

// The flag counterpart of safeRead: a throwing read counts as false, so a failed incoming-only
// check takes the ordinary path.
bool safeFlag(const char* what, const std::function<bool()>& fn) {
    try {
        return fn();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to %1: %2").arg(QLatin1String(what), currentExceptionText());
        return false;
    }
}

bool containsWithEdges(const QRectF& r, const QPointF& p) {
    // Edges count as inside, so a point exactly on right() or bottom() belongs to the rectangle.
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

WindowControl* controlOf(int id) { return WindowHost::instance().control(id); }

// Remembers the frame a restore gave the window when it is not the one asked for (a place or
// size of none asks for nothing): the window grew to its content's minimum size, or moved or
// shrank onto the screen.
void noteFittedRestore(WindowControl& control, std::optional<QPointF> place, std::optional<QSizeF> size) {
    const std::optional<QRectF> took = control.frame();
    // No frame at all counts as matching, which clears any fitted frame. Example: asked place
    // (100, 100) and 800x600, got (100, 100) and 1024x600 because of the content's minimum; that
    // frame is remembered.
    const bool asked = !took || ((!place || took->topLeft() == *place) && (!size || took->size() == *size));
    control.setFittedRestore(asked ? std::nullopt : took);
    if (!asked) qDebug().noquote() << QStringLiteral("restore fitted the window to %1, %2 %3x%4")
                                         .arg(took->left()).arg(took->top()).arg(took->width()).arg(took->height());
}

// A window that still has the frame its restore fitted keeps the saved frame: that is the
// user's own, the fitted one only what this screen and this content allowed.
bool keepsFittedRestore(const WindowControl& control, const QRectF& frame, int windowId) {
    // The optional compares equal only when a fitted frame is set and equals this one exactly, so
    // any later move or resize by the user makes the frame savable again.
    if (control.fittedRestore() != frame) return false;
    qDebug().noquote() << QStringLiteral("Keeping the saved frame of window %1: it has the frame its restore fitted").arg(windowId);
    return true;
}

}  // namespace

// ---- LastWindowPosition ---------------------------------------------------------------------

QString LastWindowPosition::toString() const {
    // scaleFactor is omitted when unknown, while the other fields are written as null;
    // loadFromString reads a missing key and null the same way.
    const QString scale = scaleFactor ? QStringLiteral(R"(,"scaleFactor":%1)").arg(numberText(scaleFactor)) : QString();
    return QStringLiteral(R"({"width":%1,"height":%2,"offsetWidth":%3,"offsetHeight":%4,"isMaximized":%5,"isFullscreen":%6%7})")
        .arg(numberText(width), numberText(height), numberText(offsetWidth), numberText(offsetHeight), boolText(isMaximized),
             boolText(isFullscreen), scale);
}

QJsonObject LastWindowPosition::toJson() const {
    auto num = [](const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    auto flag = [](const std::optional<bool>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    QJsonObject o{{"width", num(width)},           {"height", num(height)},           {"offsetWidth", num(offsetWidth)},
                  {"offsetHeight", num(offsetHeight)}, {"isMaximized", flag(isMaximized)}, {"isFullscreen", flag(isFullscreen)}};
    if (scaleFactor) o.insert(QStringLiteral("scaleFactor"), *scaleFactor);
    return o;
}

std::optional<LastWindowPosition> LastWindowPosition::loadFromString(const QString& text) {
    // Empty text means nothing was saved, so it is rejected without a log line.
    if (text.isEmpty()) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    QString problem;
    if (error.error != QJsonParseError::NoError) problem = error.errorString();
    else if (!doc.isObject()) problem = QStringLiteral("not a JSON object");
    LastWindowPosition pos;
    if (problem.isEmpty()) {
        const QJsonObject o = doc.object();
        // A missing or null key leaves its field unset; a value of the wrong type rejects the
        // whole text, and the log names the last bad key found.
        auto number = [&](const char* key, std::optional<double>& out) {
            const QJsonValue v = o.value(QLatin1String(key));
            if (v.isUndefined() || v.isNull()) return;
            if (!v.isDouble()) problem = QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key));
            else out = v.toDouble();
        };
        auto flag = [&](const char* key, std::optional<bool>& out) {
            const QJsonValue v = o.value(QLatin1String(key));
            if (v.isUndefined() || v.isNull()) return;
            if (!v.isBool()) problem = QStringLiteral("\"%1\" is not a boolean").arg(QLatin1String(key));
            else out = v.toBool();
        };
        number("width", pos.width);
        number("height", pos.height);
        number("offsetWidth", pos.offsetWidth);
        number("offsetHeight", pos.offsetHeight);
        flag("isMaximized", pos.isMaximized);
        flag("isFullscreen", pos.isFullscreen);
        number("scaleFactor", pos.scaleFactor);
        // A scale outside (0, 16], such as 0 or 20, is dropped rather than rejecting the text; the
        // frame still loads but atCurrentScale leaves it unconverted.
        if (pos.scaleFactor && !(*pos.scaleFactor > 0 && *pos.scaleFactor <= 16)) pos.scaleFactor.reset();  // not a scale
    }
    if (!problem.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Failed to load LastWindowPosition \"%1\" %2").arg(text, problem);
        return std::nullopt;
    }
    return pos;
}

// ---- keys -----------------------------------------------------------------------------------

QString windowFramePrefix(WindowContext& context) {
    Kestrine& core = context.core();
    QString prefix = QStringLiteral("wm_");
    // Incoming-only takes precedence when both flags are set, and a failing read counts as false,
    // leaving the plain prefix.
    if (safeFlag("read is_incoming_only", [&] { return core.isIncomingOnly(); })) prefix += QStringLiteral("incoming_");
    else if (safeFlag("read is_outgoing_only", [&] { return core.isOutgoingOnly(); })) prefix += QStringLiteral("outgoing_");
    return prefix;
}

QString windowFrameKey(WindowContext& context, WindowType type) { return windowFramePrefix(context) + windowTypeName(type); }

// ---- saving ---------------------------------------------------------------------------------

QCoro::Task<> saveWindowPosition(WindowContext& contextRef, WindowType type, std::optional<int> windowId) {
    QPointer<WindowContext> context(&contextRef);
    // A sub-window frame is keyed by type but read from the control with this id, so without an id
    // there is nothing to save.
    if (isSubWindowType(type) && !windowId) {
        qDebug().noquote() << "Error: windowId cannot be null when saving positions for sub window";
        co_return;
    }
    Kestrine& core = context->core();
    StateGlobal& state = context->state();
    const QString key = windowFrameKey(*context, type);

    bool isFullscreen = state.fullscreen();
    // Saving another window of this process (the main window closing a sub-window): that
    // window's own full-screen state counts, not this one's.
    if (isSubWindowType(type) && *windowId != state.windowId) {
        if (WindowControl* other = controlOf(*windowId)) isFullscreen = other->isFullScreen();
    }

    std::optional<QPointF> position;
    std::optional<QSizeF> size;
    // Used when the window is maximised or full screen: its live frame is not the normal one, so
    // the previously stored normal frame is saved again with the new flags. All four numbers must
    // be present, otherwise nothing is saved.
    auto takeStored = [&] {
        auto stored = LastWindowPosition::loadFromString(safeRead("read window frame", [&] { return core.getLocalUiOption(key); }));
        // Kept in the units of the screens as they are now, as the scale written with it.
        if (stored) stored = atCurrentScale(*stored, WindowHost::instance().screens().screens());
        if (stored && stored->width && stored->height && stored->offsetWidth && stored->offsetHeight) {
            position = QPointF(*stored->offsetWidth, *stored->offsetHeight);
            size = QSizeF(*stored->width, *stored->height);
        }
    };

    bool isMaximized = false;
    if (isSubWindowType(type)) {
        WindowControl* control = controlOf(*windowId);
        isMaximized = control && control->isMaximized();
        if (isFullscreen || isMaximized) {
            takeStored();
        } else {
            const auto frame = control ? control->frame() : std::nullopt;
            // A hidden window reports no frame; returning keeps whatever frame was saved before.
            if (!frame) {
                qDebug().noquote() << QStringLiteral("Failed to get frame of window %1, it may be hidden").arg(*windowId);
                co_return;
            }
            // Returning here leaves the saved frame untouched.
            if (keepsFittedRestore(*control, *frame, *windowId)) co_return;
            position = frame->topLeft();
            size = frame->size();
        }
    } else {
        WindowControl* control = controlOf(WindowHost::kMainWindowId);
        const bool incomingOnly = safeFlag("read is_incoming_only", [&] { return core.isIncomingOnly(); });
        // An incoming-only main window is never saved as maximised, matching restore, which never
        // maximises it.
        isMaximized = !incomingOnly && control && control->isMaximized();
        if (isFullscreen || isMaximized) {
            takeStored();
        } else if (const auto frame = control ? control->frame() : std::nullopt) {
            if (keepsFittedRestore(*control, *frame, WindowHost::kMainWindowId)) co_return;
            position = frame->topLeft();
            size = frame->size();
        }
    }
    if (!position || !size) {
        qDebug().noquote() << "no complete frame of window" << windowId.value_or(0) << "to save";
        co_return;
    }
    // Positions beyond kMaxPosition on either axis are not saved, so an off-screen frame cannot be
    // restored later.
    if (position->x() < -frames::kMaxPosition || position->x() > frames::kMaxPosition || position->y() < -frames::kMaxPosition ||
        position->y() > frames::kMaxPosition) {
        qDebug().noquote() << "Invalid position: " + pointText(*position) + ", ignore saving position";
        co_return;
    }
    LastWindowPosition pos;
    pos.width = size->width();
    pos.height = size->height();
    pos.offsetWidth = position->x();
    pos.offsetHeight = position->y();
    pos.isMaximized = isMaximized;
    pos.isFullscreen = isFullscreen;
    // This is the scale of the screen holding the top-left corner; with no screen there, no scale
    // is written and a later restore does no conversion.
    if (const auto screen = screenAt(WindowHost::instance().screens().screens(), *position)) pos.scaleFactor = screen->scaleFactor;
    qDebug().noquote() << QStringLiteral("Saving frame: %1: %2").arg(windowId ? QString::number(*windowId) : QStringLiteral("null"), pos.toString());
    co_await core.setLocalUiOption(key, pos.toString());
    // The write was awaited, so the context may be gone by now.
    if (!context) co_return;
    if (type == WindowType::RemoteDesktop && windowId) {
        co_await saveSessionWindowPosition(*context, type, *windowId, isMaximized, isFullscreen, pos);
    }
}

QCoro::Task<> saveSessionWindowPosition(WindowContext& contextRef, WindowType type, int windowId, bool isMaximized,
                                        bool isFullscreen, LastWindowPosition pos) {
    QPointer<WindowContext> context(&contextRef);
    // The window is asked over invokeMethod for a comma-separated list of its peer ids; a
    // non-string answer counts as an empty list.
    const QVariant answer = co_await WindowHost::instance().invokeMethod(*context, windowId, QStringLiteral("get_remote_list"), QVariant());
    if (!context) co_return;
    const QString list = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
    if (list.isEmpty()) co_return;
    Kestrine& core = context->core();
    const QString key = windowFrameKey(*context, type);
    for (const QString& peerId : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        try {
            // A normal frame is written to each peer as it is.
            if (!isMaximized && !isFullscreen) {
                core.mainSetPeerUiOptionSync(peerId, key, pos.toString());
                continue;
            }
            // When maximised or full screen, the peer's own stored normal frame is kept. Only its
            // missing numbers are filled from pos, and the two flags are updated.
            LastWindowPosition stored = LastWindowPosition::loadFromString(core.mainGetPeerUiOptionSync(peerId, key)).value_or(LastWindowPosition{});
            if (!stored.width) stored.width = pos.width;
            if (!stored.height) stored.height = pos.height;
            if (!stored.offsetWidth) stored.offsetWidth = pos.offsetWidth;
            if (!stored.offsetHeight) stored.offsetHeight = pos.offsetHeight;
            stored.isMaximized = isMaximized;
            stored.isFullscreen = isFullscreen;
            core.mainSetPeerUiOptionSync(peerId, key, stored.toString());
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Failed to save the frame of peer %1: %2").arg(peerId, currentExceptionText());
        }
    }
}

// ---- restoring ------------------------------------------------------------------------------

LastWindowPosition atCurrentScale(const LastWindowPosition& pos, const QList<ScreenInfo>& screens) {
    // With no saved scale or no screens, the frame is returned unchanged.
    if (!pos.scaleFactor || screens.isEmpty()) return pos;
    const double saved = *pos.scaleFactor;
    // The screen now holding the saved place: its scale turns the place into its units. Without
    // a place (or outside every screen) the first screen's scale counts.
    double now = screens.first().scaleFactor;
    if (pos.offsetWidth && pos.offsetHeight) {
        for (const ScreenInfo& s : screens) {
            if (s.scaleFactor <= 0) continue;
            // The saved place is mapped into this screen's units. Example: saved at scale 2, place
            // (1000, 500), candidate scale 1 gives (2000, 1000), which is tested against that
            // screen's frame.
            const QPointF place = QPointF(*pos.offsetWidth, *pos.offsetHeight) * (saved / s.scaleFactor);
            if (containsWithEdges(s.frame, place)) {
                now = s.scaleFactor;
                break;
            }
        }
    }
    if (now <= 0 || now == saved) return pos;
    // Every stored number is multiplied by saved over now. Example: saved at 2, now 1, a width of
    // 800 becomes 1600. The result carries the current scale.
    const double factor = saved / now;
    LastWindowPosition out = pos;
    for (std::optional<double>* v : {&out.width, &out.height, &out.offsetWidth, &out.offsetHeight})
        if (*v) **v *= factor;
    out.scaleFactor = now;
    qDebug().noquote() << QStringLiteral("restore frame saved at scale %1 on a screen of scale %2").arg(saved).arg(now);
    return out;
}

QSizeF adjustRestoreMainWindowSize(std::optional<double> width, std::optional<double> height) {
    auto pick = [](std::optional<double> v, double fallback) {
        // A value that is none, below 1 or above kMaxStoredSize falls back to the default.
        // Example: a stored width of 0 gives kDefaultWidth.
        if (!v || *v < 1 || *v > frames::kMaxStoredSize) return fallback;
        return *v;
    };
    return QSizeF(pick(width, frames::kDefaultWidth), pick(height, frames::kDefaultHeight));
}

std::optional<OffsetDevicePixelRatio> adjustRestoreMainWindowOffset(std::optional<double> left, std::optional<double> top,
                                                                    double width) {
    if (!left || !top) return std::nullopt;
    const QList<ScreenInfo> screens = WindowHost::instance().screens().screens();
    // With no screens, the area runs from 0 to kNoScreenSize on both axes.
    double areaLeft = 0, areaTop = 0, areaRight = frames::kNoScreenSize, areaBottom = frames::kNoScreenSize;
    if (!screens.isEmpty()) {
        // Otherwise the area is the bounding box of every screen's visible frame, including any
        // gaps between screens.
        areaLeft = areaTop = std::numeric_limits<double>::max();
        areaRight = areaBottom = std::numeric_limits<double>::lowest();
        for (const ScreenInfo& s : screens) {
            areaLeft = std::min(areaLeft, s.visibleFrame.left());
            areaTop = std::min(areaTop, s.visibleFrame.top());
            areaRight = std::max(areaRight, s.visibleFrame.right());
            areaBottom = std::max(areaBottom, s.visibleFrame.bottom());
        }
    }
    double ratio = 1.0;
    for (const ScreenInfo& s : screens)
        if (containsWithEdges(s.visibleFrame, QPointF(*left, *top))) ratio = s.scaleFactor;
    // The frame is rejected and the window centred when less than kRestoreMargin of it would reach
    // into the area from the left, top or right, or when its top sits above the area. The height
    // is never checked.
    if (*left + frames::kRestoreMargin > areaRight || *top + frames::kRestoreMargin > areaBottom ||
        *left + width - frames::kRestoreMargin < areaLeft || *top < areaTop) {
        return std::nullopt;
    }
    return OffsetDevicePixelRatio{QPointF(*left, *top), ratio};
}

QCoro::Task<> restoreWindowPosition(WindowContext& contextRef, WindowType type, std::optional<int> windowId, QString peerId,
                                    std::optional<int> display) {
    QPointer<WindowContext> context(&contextRef);
    Kestrine& core = context->core();
    // Any non-empty answer from the core's environment read switches restoring off entirely.
    if (!safeRead("read DISABLE_KESTRINE_RESTORE_WINDOW_POSITION", [&] { return core.mainGetEnv(); }).isEmpty()) {
        co_return;
    }
    if (isSubWindowType(type) && !windowId) {
        qDebug().noquote() << "Error: windowId cannot be null when restoring positions for sub window";
        co_return;
    }
    const QString key = windowFrameKey(*context, type);
    QString text;
    bool peerOwn = false;
    if (type == WindowType::RemoteDesktop && windowId && !peerId.isEmpty()) {
        text = safeRead("read the peer's window frame", [&] { return core.mainGetPeerUiOptionSync(peerId, key); });
        // A peer's own frame is not cascaded by window id below, because it already is that peer's
        // place.
        peerOwn = !text.isEmpty();
    }
    if (text.isEmpty()) text = safeRead("read window frame", [&] { return core.getLocalUiOption(key); });
    std::optional<LastWindowPosition> lpos = LastWindowPosition::loadFromString(text);
    if (!lpos) {
        qDebug().noquote() << "no window position saved, ignoring position restoration";
        co_return;
    }
    // Scale conversion comes before the cascade and the clamping, so those work in current units.
    lpos = atCurrentScale(*lpos, WindowHost::instance().screens().screens());
    if (type == WindowType::RemoteDesktop) {
        auto shift = [&lpos](double by) {
            if (lpos->offsetWidth) *lpos->offsetWidth += by;
            if (lpos->offsetHeight) *lpos->offsetHeight += by;
        };
        // Example: window id 2 and display 1 without a peer frame move the window by three times
        // kNewWindowOffset on both axes.
        if (!peerOwn && windowId) shift(frames::kNewWindowOffset * *windowId);
        if (display) shift(frames::kNewWindowOffset * *display);
    }
    const QSizeF size = adjustRestoreMainWindowSize(lpos->width, lpos->height);
    std::optional<OffsetDevicePixelRatio> offset = adjustRestoreMainWindowOffset(lpos->offsetWidth, lpos->offsetHeight, size.width());
    qDebug().noquote() << QStringLiteral("restore lpos: %1x%2, offset: %3, devicePixelRatio: %4, isMaximized: %5, isFullscreen: %6")
                              .arg(size.width())
                              .arg(size.height())
                              .arg(offset ? pointText(offset->offset) : QStringLiteral("null"))
                              .arg(offset ? QString::number(offset->devicePixelRatio) : QStringLiteral("null"))
                              .arg(boolText(lpos->isMaximized), boolText(lpos->isFullscreen));

    WindowHost& host = WindowHost::instance();
    if (type == WindowType::Main) {
        WindowControl* control = host.control(WindowHost::kMainWindowId);
        if (!control) {
            qDebug().noquote() << "Failed to restore the main window's frame: no main window";
            co_return;
        }
        // Only a control whose positions depend on the current screen's scale needs the saved
        // position converted; in one logical space across screens it is right as it is.
        const std::optional<QPointF> current = control->position();
        std::optional<double> currentScale;
        // The current scale comes from the last screen whose visible frame holds the window's
        // current position; it stays unknown when the control is in one logical space.
        if (current && control->positionsFollowCurrentScreenScale()) {
            for (const ScreenInfo& s : host.screens().screens())
                if (containsWithEdges(s.visibleFrame, *current)) currentScale = s.scaleFactor;
        }
        if (currentScale && *currentScale != 0 && offset && offset->devicePixelRatio != 0) {
            // Example: offset (200, 100) found on a screen of ratio 2 while the window sits on a
            // scale-1 screen becomes (400, 200).
            const double factor = offset->devicePixelRatio / *currentScale;
            offset->offset *= factor;
            qDebug().noquote() << "restore new offset: " + pointText(offset->offset) + ", scale: " + QString::number(factor);
        }
        auto move = [&] {
            if (offset) control->setPosition(offset->offset);
            else control->center();
        };
        const bool incomingOnly = safeFlag("read is_incoming_only", [&] { return core.isIncomingOnly(); });
        const bool outgoingOnly = safeFlag("read is_outgoing_only", [&] { return core.isOutgoingOnly(); });
        const std::optional<QPointF> place = offset ? std::optional<QPointF>(offset->offset) : std::nullopt;
        // The maximised path sets no size, so the normal size stays what the window already had.
        // Incoming-only and outgoing-only main windows are placed but never maximised.
        if (lpos->isMaximized.value_or(false)) {
            move();
            noteFittedRestore(*control, place, std::nullopt);
            if (!incomingOnly && !outgoingOnly) control->maximize();
        } else {
            // Only an incoming-only window that is not also outgoing-only keeps its current size;
            // the note then compares against that kept size, so only the move can count as fitted.
            const bool setsSize = !incomingOnly || outgoingOnly;
            const std::optional<QSizeF> kept = control->size();
            if (setsSize) control->setSize(size);
            move();
            noteFittedRestore(*control, place, setsSize ? std::optional<QSizeF>(size) : kept);
        }
        co_return;
    }

    const int id = *windowId;
    WindowControl* control = host.control(id);
    if (!control) {
        qDebug().noquote() << QStringLiteral("Failed to restore the frame of window %1: no such window").arg(id);
        co_return;
    }
    // A sub-window gets place and size in one call. Centring asks for no place, so any fitted
    // frame is cleared.
    if (offset) control->setFrame(QRectF(offset->offset, size));
    else control->center();
    if (offset) noteFittedRestore(*control, offset->offset, size);
    else control->setFittedRestore(std::nullopt);
    // Only this process's own window is switched directly; any other window is asked over
    // invokeMethod.
    const bool own = context->state().windowId == id;
    if (lpos->isFullscreen.value_or(false)) {
        // Full screen and maximise are applied after kRestoreStateDelayMs, and full screen wins
        // when both flags are set. The lambda re-checks the context, and the maximise path looks
        // the control up again because the window may have closed meanwhile.
        context->clock()->schedule(frames::kRestoreStateDelayMs, context, [context, id, own] {
            if (!context) return;
            if (own) context->state().setFullscreen(true);
            else spawn(WindowHost::instance().invokeMethod(*context, id, QStringLiteral("set_fullscreen"), QStringLiteral("true")).then([](QVariant) {}),
                       QStringLiteral("send set_fullscreen"));
        });
    } else if (lpos->isMaximized.value_or(false)) {
        context->clock()->schedule(frames::kRestoreStateDelayMs, context, [id] {
            if (WindowControl* c = WindowHost::instance().control(id)) c->maximize();
        });
    }
}

// ---- new sessions on a screen ---------------------------------------------------------------

QCoro::Task<> setNewConnectWindowFrame(WindowContext& context, int windowId, QString peerId, int prevTabCount,
                                       std::optional<int> display, std::optional<QRectF> screenRect) {
    // A target screen takes priority. Otherwise the saved frame is restored only for the first
    // tab, and later tabs leave the frame alone.
    if (screenRect) {
        co_await tryMoveToScreenAndSetFullscreen(context, screenRect);
    } else if (prevTabCount == 0) {
        co_await restoreWindowPosition(context, WindowType::RemoteDesktop, windowId, peerId, display);
    }
}

QCoro::Task<> tryMoveToScreenAndSetFullscreen(WindowContext& contextRef, std::optional<QRectF> screenRect) {
    if (!screenRect) co_return;
    QPointer<WindowContext> context(&contextRef);
    StateGlobal& state = context->state();
    // In the main window state.windowId is -1, so the main window's id is used.
    WindowControl* control = controlOf(state.windowId < 0 ? WindowHost::kMainWindowId : state.windowId);
    if (!control) co_return;
    const std::optional<QRectF> frame = control->frame();
    // The target is a fixed kNewScreenWidth by kNewScreenHeight frame, offset by kNewScreenOffset
    // from the screen's top-left.
    const QRectF target(screenRect->left() + frames::kNewScreenOffset, screenRect->top() + frames::kNewScreenOffset,
                        frames::kNewScreenWidth, frames::kNewScreenHeight);
    // Nothing changes when the window is already full screen with its top-left no further right or
    // down than the target and a frame at least the target's size.
    if (state.fullscreen() && frame && frame->left() <= target.left() && frame->top() <= target.top() &&
        frame->width() >= frames::kNewScreenWidth && frame->height() >= frames::kNewScreenHeight) {
        co_return;
    }
    control->setFrame(target);
    // Full screen follows the move after the same delay as a restore, and the context is checked
    // again when it fires.
    context->clock()->schedule(frames::kRestoreStateDelayMs, context, [context] {
        if (context) context->state().setFullscreen(true);
    });
}
