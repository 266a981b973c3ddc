/*
 * Holds one remote tab's toolbar flags and the helpers for the toolbar handle's position.
 * ToolbarState reads the pin from a JSON local UI option when it is built and writes it back on
 * each switchPin. Its show flag is set once from the session's collapse option through initShow
 * and then flipped by switchShow. ToolbarAutoHide restarts one clock timer on each trigger; when
 * the timer fires, it hides the toolbar only if the state is unpinned, the toolbar is shown, the
 * pointer is over the image and no drag is running. The drag helpers parse the stored bounds and
 * position as decimal text, clamp a dropped position into the bounds and store it without waiting.
 */
#include "models/toolbar/toolbar_state.h"

#include "bridge/kestrine.h"
#include "foundation/number_text.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>
#include <stdexcept>

namespace {

// A finite decimal number, or nothing.
std::optional<double> parseNumber(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Rejecting any non-finite result as well as unparsable text lets callers fall back to their
    // defaults.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

ToolbarState::ToolbarState(WindowContext& ctx, QObject* parent) : QObject(parent), _ctx(&ctx) {
    QString text;
    // If the read throws, the constructor returns early and the pin keeps its initial false.
    try {
        text = ctx.core().getLocalUiOption(kToolbarStateOption);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Failed to decode toolbar state ") + QString::fromUtf8(e.what());
        return;
    }
    _pin.set(decodePin(text));
}

bool ToolbarState::decodePin(const QString& text) {
    // An empty text means no record has been stored yet, so the toolbar is unpinned without a log
    // line.
    if (text.isEmpty()) return false;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    QString error;
    if (err.error != QJsonParseError::NoError) {
        error = err.errorString();
    } else if (doc.isNull()) {
        return false;
    } else if (!doc.isObject()) {
        error = QStringLiteral("not an object");
    } else {
        const QJsonValue pin = doc.object().value(QStringLiteral("pin"));
        // A missing or null "pin" is quietly unpinned; only malformed text, a non-object document
        // or a non-boolean pin reaches the log below.
        if (pin.isUndefined() || pin.isNull()) return false;
        if (pin.isBool()) return pin.toBool();
        error = QStringLiteral("\"pin\" is not a boolean");
    }
    qDebug().noquote() << "Failed to decode toolbar state " + error;
    return false;
}

QCoro::Task<> ToolbarState::initShow(QUuid sessionId) {
    // The flag is checked again after the await, because another initShow may finish first or this
    // object may be destroyed while the read is pending.
    if (_showRead) co_return;
    QPointer<ToolbarState> self(this);
    QPointer<WindowContext> ctx = _ctx;
    if (!ctx) co_return;
    std::optional<bool> collapsed;
    // A failed read leaves collapsed empty, so the toolbar is then shown.
    try {
        collapsed = co_await ctx->core().sessionGetToggleOption(sessionId, kCollapseToolbarOption);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Failed to read the toolbar's collapse option: " << e.what();
    }
    if (!self || self->_showRead) co_return;
    // For example, a collapse option of true gives show false, and an absent option gives show
    // true.
    self->show.set(!collapsed.value_or(false));
    self->_showRead = true;
}

void ToolbarState::switchShow(QUuid sessionId) {
    // The stored toggle runs detached, and the local flip neither waits for it nor checks its
    // result.
    if (_ctx) spawn(_ctx->core().sessionToggleOption(sessionId, kCollapseToolbarOption), QStringLiteral("store the toolbar's collapse option"));
    show.set(!show.value());
}

QCoro::Task<> ToolbarState::switchPin() {
    // The pin is flipped first so that _savePin writes the new value.
    _pin.set(!_pin.value());
    co_await _savePin();
}

QCoro::Task<> ToolbarState::_savePin() {
    if (!_ctx) co_return;
    // Writes compact JSON such as {"pin":true}, which is the form decodePin reads.
    const QString text = QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("pin"), _pin.value()}}).toJson(QJsonDocument::Compact));
    try {
        co_await _ctx->core().setLocalUiOption(kToolbarStateOption, text);
    } catch (const std::exception& e) {
        // A failed store is only logged, and the in-memory pin stays flipped.
        qDebug().noquote() << "Failed to store the toolbar state: " << e.what();
    }
}

ToolbarAutoHide::ToolbarAutoHide(Clock* clock, ToolbarState* state, Observable<bool>* dragging, QObject* parent)
    : QObject(parent), _timer(clock, this), _state(state), _dragging(dragging) {}

void ToolbarAutoHide::triggerAutoHide() {
    ++_counter;
    _timer.start(kHideDelayMs, [this] { _debouncerHideProc(); }, false);
}

// Leaving the image does not stop the timer; when it fires, it sees _pointerOverImage false and
// leaves the toolbar as it is.
void ToolbarAutoHide::onPointerOverImage(bool entered) {
    if (entered) triggerAutoHide();
    _pointerOverImage = entered;
}

void ToolbarAutoHide::_debouncerHideProc() {
    // A destroyed state or a pinned toolbar ends the check before anything else is read.
    if (!_state || _state->pin()) return;
    // A missing drag observable counts as no drag.
    const bool dragging = _dragging && _dragging->value();
    if (_state->show.value() && _pointerOverImage && !dragging) _state->show.set(false);
}

ToolbarDragBounds readToolbarDragBounds(Kestrine& core) {
    // When the read throws or the text is not a finite number, the fallback is written back
    // without waiting and returned. For example, a stored "abc" for the left bound writes
    // numberText(0.0) and yields 0.0.
    auto read = [&core](const QString& key, double fallback) {
        std::optional<double> v;
        try {
            v = parseNumber(core.mainGetLocalOption(key));
        } catch (const std::exception& e) {
            qDebug().noquote() << "Failed to read " + key + ": " << e.what();
        }
        if (v) return *v;
        spawn(core.mainSetLocalOption(key, numberText(fallback)), QStringLiteral("store ") + key);
        return fallback;
    };
    ToolbarDragBounds b;
    b.left = read(kToolbarDragLeftOption, 0.0);
    b.right = read(kToolbarDragRightOption, 1.0);
    return b;
}

QCoro::Task<double> readToolbarDragPosition(WindowContext* ctx, QUuid sessionId) {
    QPointer<WindowContext> guard(ctx);
    if (!guard) co_return 0.5;
    std::optional<QString> text;
    try {
        text = co_await guard->core().sessionGetOption(sessionId, kToolbarDragXOption);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Failed to read the toolbar position: " << e.what();
    }
    // A failed read leaves text empty and uses "0.5"; a stored non-number also gives 0.5.
    co_return parseNumber(text.value_or(QStringLiteral("0.5"))).value_or(0.5);
}

double toolbarDragEndPosition(double position, double dx, double windowWidth, double handleWidth,
                              const ToolbarDragBounds& bounds) {
    const double free = windowWidth - handleWidth;
    // For example, position 0.5, dx 100, window 1000 and handle 200 give a free width of 800, so p
    // becomes 0.625. When the free width is zero or less, the old position is kept but still
    // clamped.
    double p = free > 0 ? position + dx / free : position;
    // The left bound is applied first, so if left exceeds right the result ends up at right.
    if (p < bounds.left) p = bounds.left;
    if (p > bounds.right) p = bounds.right;
    return p;
}

void storeToolbarDragPosition(WindowContext& ctx, QUuid sessionId, double position) {
    spawn(ctx.core().sessionPeerOption(sessionId, kToolbarDragXOption, numberText(position)),
          QStringLiteral("store the toolbar position"));
}
