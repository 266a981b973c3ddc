// The display option entries of the toolbar: view style, image quality, codec and the display
// toggles.
#include "models/toolbar/toolbar_entries.h"
#include "models/toolbar/toolbar_entry_reads.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/session/shared_states.h"
#include "models/windows/window_frames.h"
#include "models/windows/screen_rects.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPointer>

using toolbar_reads::granted;
using toolbar_reads::readOr;

namespace {

// Awaits a core read and turns any std::exception into an absent value plus a debug line, so one
// failing read does not abort the menu build; callers then fall back with value_or.
template <typename T>
QCoro::Task<std::optional<T>> awaitOr(QCoro::Task<std::optional<T>> task, const char* what) {
    try {
        co_return co_await std::move(task);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Failed to read %1: ").arg(QLatin1String(what)) + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}

// The QPointer is checked again after each await because the FFI can be destroyed while the
// coroutine is suspended; the canvas is refreshed only after the core call that stores the style
// has completed.
QCoro::Task<> setViewStyle(QPointer<FFI> ffi, QString value) {
    if (!ffi) co_return;
    co_await ffi->context().core().sessionSetViewStyle(ffi->sessionId, value);
    if (!ffi || !ffi->canvasModel) co_return;
    co_await ffi->canvasModel->updateViewStyle();
}

// The preferred-codec change is requested only after the peer option write has completed and the
// FFI still exists, so the two core calls always run in this order.
QCoro::Task<> setCodecPreference(QPointer<FFI> ffi, QString value) {
    if (!ffi) co_return;
    co_await ffi->context().core().sessionPeerOption(ffi->sessionId, QStringLiteral("codec-preference"), value);
    if (!ffi) co_return;
    co_await ffi->context().core().sessionChangePreferCodec(ffi->sessionId);
}

// Toggles the option, then runs the follow-up with the live FFI; the follow-up is skipped when the
// FFI went away during the toggle.
QCoro::Task<> toggleThen(QPointer<FFI> ffi, QString option, std::function<QCoro::Task<>(FFI&)> then) {
    if (!ffi) co_return;
    co_await ffi->context().core().sessionToggleOption(ffi->sessionId, option);
    if (!ffi) co_return;
    co_await then(*ffi);
}

}  // namespace

// The current style becomes the radio group value. If the read fails, the group is empty and
// neither radio is selected. For example, a stored "adaptive" selects the second entry.
QCoro::Task<QList<TRadioMenu>> toolbarViewStyle(QPointer<FFI> ffi) {
    QList<TRadioMenu> v;
    if (!ffi) co_return v;
    const QString group = (co_await awaitOr(ffi->context().core().sessionGetViewStyle(ffi->sessionId), "the view style")).value_or(QString());
    if (!ffi) co_return v;
    // Each choice is fire-and-forget through spawn; capturing the QPointer makes a click after the
    // session has ended do nothing inside setViewStyle.
    auto change = [ffi](const QString& value) { spawn(setViewStyle(ffi, value), QStringLiteral("set the view style")); };
    v << TRadioMenu{translate(QStringLiteral("Scale original")), QStringLiteral("original"), group, change};
    v << TRadioMenu{translate(QStringLiteral("Scale adaptive")), QStringLiteral("adaptive"), group, change};
    co_return v;
}

QCoro::Task<QList<TRadioMenu>> toolbarImageQuality(QString peerId, QPointer<FFI> ffi, ToolbarDialogsRef dialogs) {
    QList<TRadioMenu> v;
    if (!ffi) co_return v;
    // A failed read leaves the group empty, so no quality radio is shown as selected.
    const QString group = (co_await awaitOr(ffi->context().core().sessionGetImageQuality(ffi->sessionId), "the image quality")).value_or(QString());
    if (!ffi) co_return v;
    auto store = [ffi](const QString& value) {
        if (ffi) spawn(ffi->context().core().sessionSetImageQuality(ffi->sessionId, value), QStringLiteral("set the image quality"));
    };
    v << TRadioMenu{translate(QStringLiteral("Good image quality")), QStringLiteral("best"), group, store};
    v << TRadioMenu{translate(QStringLiteral("Balanced")), QStringLiteral("balanced"), group, store};
    v << TRadioMenu{translate(QStringLiteral("Optimize reaction time")), QStringLiteral("low"), group, store};
    // Held weakly so the menu entry does not keep the dialogs alive; once they are released,
    // choosing "Custom" only stores the value.
    const std::weak_ptr<ToolbarDialogs> weakDialogs = dialogs;
    v << TRadioMenu{translate(QStringLiteral("Custom")), QStringLiteral("custom"), group, [ffi, store, weakDialogs, peerId](const QString& value) {
                        store(value);
                        auto d = weakDialogs.lock();
                        if (ffi && d) d->showCustomImageQuality(ffi->sessionIdText(), peerId);
                    }};
    co_return v;
}

// Flags come out in the fixed order vp8, av1, h264, h265, the indices toolbarCodec reads. A
// missing key gives false, and any non-boolean value stops the parse. For example,
// {"vp8":true,"h264":false} gives [true,false,false,false], while {"av1":1} gives an absent result
// with a debug line.
std::optional<QList<bool>> readAlternativeCodecs(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;  // the peer offers none: not an error
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    QString error;
    QList<bool> flags;
    if (err.error != QJsonParseError::NoError) {
        error = err.errorString();
    } else if (!doc.isObject()) {
        error = QStringLiteral("not a JSON object");
    } else {
        const QJsonObject o = doc.object();
        for (const char* key : {"vp8", "av1", "h264", "h265"}) {
            const QJsonValue val = o.value(QLatin1String(key));
            if (val.isUndefined()) {
                flags << false;
            } else if (val.isBool()) {
                flags << val.toBool();
            } else {
                error = QStringLiteral("\"%1\" is not a boolean").arg(QLatin1String(key));
                break;
            }
        }
    }
    // On any error the partly filled flags are dropped, so callers never see a list shorter than
    // four from here.
    if (!error.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Show Codec Preference err=") + error;
        return std::nullopt;
    }
    return flags;
}

// The core pointer and session id are taken before the first await so later reads do not need the
// FFI. A failed codec-list read ends with an empty menu, unlike the preference read, which falls
// back to an empty group.
QCoro::Task<QList<TRadioMenu>> toolbarCodec(QPointer<FFI> ffi) {
    QList<TRadioMenu> v;
    if (!ffi) co_return v;
    Kestrine* core = &ffi->context().core();
    const QUuid sid = ffi->sessionId;
    QString alternatives;
    try {
        alternatives = co_await core->sessionAlternativeCodecs(sid);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Show Codec Preference err=") + QString::fromUtf8(e.what());
        co_return v;
    }
    if (!ffi) co_return v;
    const QString group = (co_await awaitOr(core->sessionGetOption(sid, QStringLiteral("codec-preference")), "the codec preference")).value_or(QString());
    if (!ffi) co_return v;
    const std::optional<QList<bool>> flags = readAlternativeCodecs(alternatives);
    // No menu at all when the flags are absent, the wrong length, or all false. With
    // [false,true,false,false] the menu is Auto, VP9, AV1.
    if (!flags || flags->size() != 4 || !flags->contains(true)) co_return v;
    const bool vp8 = flags->at(0), av1 = flags->at(1), h264 = flags->at(2), h265 = flags->at(3);

    auto change = [ffi](const QString& value) { spawn(setCodecPreference(ffi, value), QStringLiteral("set the codec preference")); };
    QString autoLabel = translate(QStringLiteral("Auto"));
    // The Auto label carries the running format only while Auto is the chosen preference, for
    // example "Auto (VP9)".
    const std::optional<QString> format = ffi->qualityMonitorModel ? ffi->qualityMonitorModel->data.codecFormat : std::nullopt;
    if (group == QLatin1String("auto") && format) autoLabel += QStringLiteral(" (") + *format + QStringLiteral(")");
    v << TRadioMenu{autoLabel, QStringLiteral("auto"), group, change};
    if (vp8) v << TRadioMenu{QStringLiteral("VP8"), QStringLiteral("vp8"), group, change};
    // VP9 is listed whenever the menu is shown at all, regardless of the flags.
    v << TRadioMenu{QStringLiteral("VP9"), QStringLiteral("vp9"), group, change};
    if (av1) v << TRadioMenu{QStringLiteral("AV1"), QStringLiteral("av1"), group, change};
    if (h264) v << TRadioMenu{QStringLiteral("H264"), QStringLiteral("h264"), group, change};
    if (h265) v << TRadioMenu{QStringLiteral("H265"), QStringLiteral("h265"), group, change};
    co_return v;
}

// The helper lambdas capture locals by reference and read synchronously. Entries are appended in a
// fixed order, each only when its conditions hold.
QCoro::Task<QList<TToggleMenu>> toolbarDisplayToggle(QString peerId, QPointer<FFI> ffi) {
    QList<TToggleMenu> v;
    if (!ffi) co_return v;
    WindowContext& ctx = ffi->context();
    Kestrine& core = ctx.core();
    const QUuid sid = ffi->sessionId;
    const FfiModel& m = *ffi->ffiModel;
    const PeerInfo& pi = m.pi;
    const bool viewOnly = m.viewOnly;
    auto toggleValue = [&](const QString& option) {
        return readOr(false, "a toggle option", [&] { return core.sessionGetToggleOptionSync(sid, option); });
    };
    auto toggleAction = [ffi](const QString& option) -> std::function<void(bool)> {
        return [ffi, option](bool) {
            if (ffi) spawn(ffi->context().core().sessionToggleOption(ffi->sessionId, option), QStringLiteral("toggle ") + option);
        };
    };
    // A failed comparison yields -1, which the checks below treat like a negative comparison.
    auto version = [&](const char* other) {
        return readOr<qint64>(-1, "the version", [&] { return versionCmp(ctx, pi.version, QLatin1String(other)); });
    };

    v << TToggleMenu{translate(QStringLiteral("Show quality monitor")), toggleValue(QStringLiteral("show-quality-monitor")), [ffi](bool) {
                         spawn(toggleThen(ffi, QStringLiteral("show-quality-monitor"),
                                          [](FFI& f) -> QCoro::Task<> {
                                              if (f.qualityMonitorModel) co_await f.qualityMonitorModel->checkShowQualityMonitor(f.sessionId);
                                          }),
                               QStringLiteral("toggle the quality monitor"));
                     }};
    if (granted(m, "audio")) {
        v << TToggleMenu{translate(QStringLiteral("Mute")), toggleValue(QStringLiteral("disable-audio")), toggleAction(QStringLiteral("disable-audio"))};
    }
    const bool keyboard = m.keyboard();
    if (keyboard && granted(m, "file")) {
        // File copy and paste is offered when the comparison with 1.2.4 is negative and the peer
        // is Windows. Otherwise it needs local file clipboard support and a peer advertising
        // has_file_clipboard. For example, a negative comparison with a Linux peer hides it.
        const qint64 cmp = version("1.2.4");
        const bool supported =
            (cmp < 0 && pi.platform == QLatin1String("Windows")) ||
            (cmp >= 0 && readOr(false, "file clipboard support", [&] { return core.mainHasFileClipboard(); }) &&
             pi.platformAdditions.contains(QStringLiteral("has_file_clipboard")));
        if (supported) {
            // In view-only mode the stored value is still shown, but the empty action leaves the
            // entry disabled.
            v << TToggleMenu{translate(QStringLiteral("Enable file copy and paste")), toggleValue(QStringLiteral("enable-file-copy-paste")),
                             viewOnly ? std::function<void(bool)>() : toggleAction(QStringLiteral("enable-file-copy-paste"))};
        }
    }
    if (keyboard && granted(m, "clipboard")) {
        // In view-only mode the clipboard shows as disabled and checked without reading the
        // option.
        v << TToggleMenu{translate(QStringLiteral("Disable clipboard")), viewOnly ? true : toggleValue(QStringLiteral("disable-clipboard")),
                         viewOnly ? std::function<void(bool)>() : toggleAction(QStringLiteral("disable-clipboard"))};
    }
    if (keyboard && pi.platform != QLatin1String("Android")) {
        v << TToggleMenu{translate(QStringLiteral("Lock after session end")), toggleValue(QStringLiteral("lock-after-session-end")),
                         viewOnly ? std::function<void(bool)>() : toggleAction(QStringLiteral("lock-after-session-end"))};
    }
    // Privacy mode counts as off when no state is registered for the peer or its value is empty.
    const Observable<QString>* privacy = PrivacyModeState::find(ctx.registry(), peerId);
    const bool privacyOff = !privacy || privacy->value().isEmpty();
    // Needs multi-window support, privacy off, more than one remote display and the user default
    // "Y"; a failed read gives an empty string and hides the entry.
    if (pi.isSupportMultiUiSession && privacyOff && pi.displaysCount.value() > 1 &&
        readOr(QString(), "the user default option", [&] { return core.mainGetUserDefaultOption(QStringLiteral("show_monitors_toolbar")); }) ==
            QLatin1String("Y")) {
        // An absent or failed read compares unequal to "Y" and shows unchecked; the action stores
        // "Y" or "N".
        const bool on = readOr<std::optional<QString>>(std::nullopt, "the individual windows option",
                                                       [&] { return core.sessionGetDisplaysAsIndividualWindows(sid); }) == QStringLiteral("Y");
        v << TToggleMenu{translate(QStringLiteral("Show displays as individual windows")), on, [ffi](bool value) {
                             if (ffi) spawn(ffi->context().core().sessionSetDisplaysAsIndividualWindows(ffi->sessionId, value ? QStringLiteral("Y") : QStringLiteral("N")),
                                            QStringLiteral("store the individual windows option"));
                         }};
    }
    if (pi.isSupportMultiUiSession) {
        const QList<QRectF> screens = co_await getScreenRectList(ctx);
        // The FFI may be gone after awaiting the screen list; then everything built so far is
        // discarded and an empty list is returned.
        if (!ffi) co_return QList<TToggleMenu>();
        // Offered only when the local machine has more than one screen.
        if (screens.size() > 1) {
            const bool on = readOr<std::optional<QString>>(std::nullopt, "the all displays option", [&] {
                                return ffi->context().core().sessionGetUseAllMyDisplaysForTheRemoteSession(sid);
                            }) == QStringLiteral("Y");
            v << TToggleMenu{translate(QStringLiteral("Use all my displays for the remote session")), on, [ffi](bool value) {
                                 if (ffi) spawn(ffi->context().core().sessionSetUseAllMyDisplaysForTheRemoteSession(ffi->sessionId, value ? QStringLiteral("Y") : QStringLiteral("N")),
                                                QStringLiteral("store the all displays option"));
                             }};
        }
    }
    // After the await, reads go through the FFI again, which was rechecked above. True colour is
    // offered only while AV1 or VP9 is running and the comparison with 1.2.4 is non-negative.
    const std::optional<QString> format = ffi->qualityMonitorModel ? ffi->qualityMonitorModel->data.codecFormat : std::nullopt;
    if (format && (*format == QLatin1String("AV1") || *format == QLatin1String("VP9")) &&
        readOr<qint64>(-1, "the version", [&] { return versionCmp(ffi->context(), ffi->ffiModel->pi.version, QStringLiteral("1.2.4")); }) >= 0) {
        v << TToggleMenu{translate(QStringLiteral("True color (4:4:4)")),
                         readOr(false, "a toggle option", [&] { return ffi->context().core().sessionGetToggleOptionSync(sid, QStringLiteral("i444")); }),
                         [ffi](bool) {
                             // After i444 is toggled, the preferred codec is changed again through
                             // the same core call the codec menu uses.
                             spawn(toggleThen(ffi, QStringLiteral("i444"), [](FFI& f) { return f.context().core().sessionChangePreferCodec(f.sessionId); }),
                                   QStringLiteral("toggle true colour"));
                         }};
    }
    co_return v;
}
