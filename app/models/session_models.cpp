// The input model's keyboard mode and pointer moves as far as the session models need them; the
// window's plugin event hub.
#include "bridge/kestrine.h"
#include "foundation/window_context.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/native_model.h"
#include "models/plugin_events.h"
#include "foundation/ordered_json.h"
#include "foundation/spawn.h"
#include "models/shared_states.h"

#include <QDebug>

// ---- InputModel ----

QCoro::Task<> InputModel::updateKeyboardMode() {
    QPointer<InputModel> self(this);
    QPointer<FFI> parent = _parent;
    if (!parent) co_return;
    const std::optional<QString> mode = co_await parent->context().core().sessionGetKeyboardMode(parent->sessionId);
    if (!self) co_return;
    keyboardMode = mode.value_or(QStringLiteral("legacy"));
    Q_EMIT changed();
}

void InputModel::moveMouse(double x, double y) {
    lastMousePos = QPointF(x, y);
    if (!_parent) return;
    const QString msg = OrderedJson()
                            .add(QStringLiteral("x"), QString::number(qint64(x)))
                            .add(QStringLiteral("y"), QString::number(qint64(y)))
                            .add(QStringLiteral("buttons"), QString())
                            .add(QStringLiteral("type"), QString())
                            .text();
    // Input requests are not waited for, and their failures are not reported.
    try {
        spawn(_parent->context().core().sessionSendMouse(_parent->sessionId, msg), QStringLiteral("send the mouse position"));
    } catch (...) {
    }
}

void InputModel::refreshMousePos() {
    if (lastMousePos) moveMouse(lastMousePos->x(), lastMousePos->y());
}

// ---- PluginEvents ----

PluginEvents& PluginEvents::of(WindowContext& ctx) {
    return *ctx.registry().findOrPut<PluginEvents>(kTag, [] { return std::make_unique<PluginEvents>(); }, true);
}
