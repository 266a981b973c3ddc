/*
 * Sets up a toolbar-menu session: a window context on a scripted core with a manual clock and
 * global window state, then an FFI for peer "peer1". The FFI's canvas metrics read the fixture's
 * window size and ratio. Getters are scripted as lambdas that read the public fields at call time,
 * so a test may change them after construction, while setters are scripted to answer empty and
 * leave those fields unchanged. setDisplays fills the peer info and the session rectangle for
 * display tests.
 */
#include "toolbar_session.h"

#include "models/input/input_model.h"
#include "models/windows/state_model.h"

#include <QCoreApplication>

const QString ToolbarSession::kPeer = QStringLiteral("peer1");

namespace {
qint64 versionNumber(const QString& v) {
    const QStringList parts = v.split(QLatin1Char('.'));
    qint64 n = 0;
    // Base-1000 packing of the first three parts: "1.3.0" gives 1003000, and absent or non-numeric
    // parts count as 0.
    for (int i = 0; i < 3; ++i) n = n * 1000 + parts.value(i).toLongLong();
    return n;
}
}  // namespace

ToolbarSession::ToolbarSession() {
    ctx.setCore(&core);
    ctx.setClock(&clock);
    // The window state is built from the context after its core and clock are set.
    ctx.setState(std::make_shared<StateGlobal>(ctx));
    core.script("session_get_view_style", [this](const QVariantList&) { return QVariant(viewStyle); });
    core.script("session_get_scroll_style", [this](const QVariantList&) { return QVariant(scrollStyle); });
    core.script("session_set_scroll_style", QVariant());
    core.script("session_get_keyboard_mode", [this](const QVariantList&) { return QVariant(keyboardMode); });
    core.script("session_is_keyboard_mode_supported",
                [this](const QVariantList& a) { return QVariant(supportedModes.contains(a.value(1).toString())); });
    core.script("session_set_keyboard_mode", QVariant());
    core.script("main_supported_input_source", [this](const QVariantList&) { return QVariant(inputSources); });
    core.script("main_get_main_display", [this](const QVariantList&) { return QVariant(mainDisplay); });
    core.script("main_current_is_wayland", QVariant(false));
    // A key missing from userDefaults answers an empty string.
    core.script("main_get_user_default_option", [this](const QVariantList& a) { return QVariant(userDefaults.value(a.value(0).toString())); });
    core.script("session_get_displays_as_individual_windows", [this](const QVariantList&) { return QVariant(individualWindows); });
    core.script("session_set_displays_as_individual_windows", QVariant());
    core.script("session_change_resolution", QVariant());
    core.script("session_switch_display", QVariant());
    core.script("session_send_mouse", QVariant());
    core.script("session_request_voice_call", QVariant());
    core.script("session_close_voice_call", QVariant());
    core.script("session_toggle_option", QVariant());
    core.script("version_to_number", [](const QVariantList& a) { return QVariant(versionNumber(a.value(0).toString())); });
    ffi = std::make_unique<FFI>(ctx);
    ffi->id = kPeer;
    // The metrics call back into the fixture, so a changed window or ratio takes effect on the
    // next read.
    ffi->canvasModel->metrics.windowSize = [this] { return window; };
    ffi->canvasModel->metrics.devicePixelRatio = [this] { return ratio; };
    pi().version = QStringLiteral("1.3.0");
    pi().platform = QStringLiteral("Windows");
}

ToolbarSession::~ToolbarSession() = default;

void ToolbarSession::setDisplays(int count, int w, int h, int current) {
    QList<PeerDisplay> list;
    for (int i = 0; i < count; ++i) {
        PeerDisplay d;
        // Displays sit side by side: with w = 1920, display 2 starts at x = 3840. The original
        // size always equals the given size.
        d.x = i * w;
        d.width = w;
        d.height = h;
        d.originalWidth = w;
        d.originalHeight = h;
        list << d;
    }
    pi().displays.assign(list);
    pi().currentDisplay = current;
    // With current -1 the rectangle comes from displaysRectOf over all displays. Otherwise it is
    // the current display, so current 1 at 1920x1080 gives (1920, 0, 1920, 1080).
    model().rect = current == -1 ? displaysRectOf(list, false) : std::optional<QRectF>(QRectF(current * w, 0, w, h));
}

void ToolbarSession::settle() {
    // Five rounds let work queued by an earlier round run too; unlike
    // SessionDialogFixture::settle, deferred deletions are not sent here.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}
