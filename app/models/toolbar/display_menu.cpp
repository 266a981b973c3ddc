/*
 * Builds the session toolbar's display menu by awaiting each entry source in turn. Every source is
 * wrapped in tryRead, so a throwing source drops only its own entries. Both async functions hold
 * the FFI through a QPointer and recheck it after awaits before using it, returning what was built
 * so far once it is gone. scrollStyleEntries is public on its own, and its radios start
 * setScrollStyle, which sets the core's scroll style and then refreshes the canvas.
 */
#include "models/toolbar/display_menu.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/session/model.h"
#include "models/toolbar/resolution_menu.h"
#include "models/toolbar/screen_adjustor.h"
#include "models/session/shared_states.h"

#include <QDebug>

namespace {

// Awaits a source; a failure prints its error and gives none.
template <typename T>
QCoro::Task<std::optional<T>> tryRead(QCoro::Task<T> task, const char* what) {
    try {
        // A source that itself yields an optional comes back doubly wrapped: the outer optional is
        // empty on failure, the inner one when the source had no value.
        co_return co_await std::move(task);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to read the %1 entries: %2").arg(QLatin1String(what), currentExceptionText());
        co_return std::nullopt;
    }
}

QCoro::Task<> setScrollStyle(QPointer<FFI> ffi, QString value) {
    if (!ffi) co_return;
    co_await ffi->context().core().sessionSetScrollStyle(ffi->sessionId, value);
    // The session may close while the core call runs, so the canvas is refreshed only if the FFI
    // still exists.
    if (ffi) co_await ffi->canvasModel->updateScrollStyle();
}

}  // namespace

ToolbarMenuEntries scrollStyleEntries(QPointer<FFI> ffi, const QString& viewStyle, const QString& scrollStyle) {
    ToolbarMenuEntries out;
    // Only the "original" view style has scroll entries; any other style, or a missing FFI, gives
    // an empty list with no divider.
    if (!ffi || viewStyle != QLatin1String("original")) return out;
    const bool enabled = ffi->canvasModel->imageOverflow();
    const QList<QPair<QString, QString>> radios{{QStringLiteral("ScrollAuto"), QStringLiteral("scrollauto")},
                                                {QStringLiteral("Scrollbar"), QStringLiteral("scrollbar")}};
    for (const auto& [label, value] : radios) {
        TRadioMenu radio{translate(label), value, scrollStyle, {}};
        // Without an overflow the radio keeps an empty handler. With one, the handler copies the
        // QPointer and starts the change detached under the key "scroll_" plus the value, such as
        // "scroll_scrollauto".
        if (enabled) radio.onChanged = [ffi](const QString& v) { spawn(setScrollStyle(ffi, v), QStringLiteral("set the scroll style")); };
        out << ToolbarMenuEntry::radio(std::move(radio), QStringLiteral("scroll_") + value);
    }
    out << ToolbarMenuEntry::divider();
    return out;
}

QCoro::Task<ToolbarMenuEntries> buildDisplayMenu(DisplayMenuArgs args) {
    ToolbarMenuEntries entries;
    QPointer<FFI> ffi = args.ffi;
    QPointer<ScreenAdjustor> adjustor = args.adjustor;
    if (!ffi) co_return entries;
    // The screen update starts detached and is not awaited before the adjustment check below.
    if (adjustor) spawn(adjustor->updateScreen(), QStringLiteral("read the screen of the main window"));

    // 1. window adjustment
    if (adjustor) {
        const auto can = co_await tryRead(adjustor->isWindowCanBeAdjusted(), "window adjustment");
        if (!ffi) co_return entries;
        // A failed read counts as unable to adjust. The adjustor is rechecked because it may be
        // destroyed during the await.
        if (can.value_or(false) && adjustor) {
            TTextMenu adjust;
            adjust.child = translate(QStringLiteral("Adjust Window"));
            // The press handler rechecks its captured QPointer, since the menu entry may outlive
            // the adjustor.
            adjust.onPressed = [adjustor] {
                if (adjustor) spawn(adjustor->doAdjustWindow(), QStringLiteral("adjust the window"));
            };
            entries << ToolbarMenuEntry::text(std::move(adjust), QStringLiteral("adjust_window")) << ToolbarMenuEntry::divider();
        }
    }
    // 2. view style
    if (const auto radios = co_await tryRead(toolbarViewStyle(ffi), "view style")) {
        for (const TRadioMenu& r : *radios) entries << ToolbarMenuEntry::radio(r, QStringLiteral("view_style_") + r.value);
        // The divider follows whenever the view-style read succeeded, even if it gave no radios.
        entries << ToolbarMenuEntry::divider();
    }
    if (!ffi) co_return entries;
    // 3. scroll style
    const auto view = co_await tryRead(ffi->context().core().sessionGetViewStyle(ffi->sessionId), "view style");
    if (!ffi) co_return entries;
    const auto scroll = co_await tryRead(ffi->context().core().sessionGetScrollStyle(ffi->sessionId), "scroll style");
    if (!ffi) co_return entries;
    // Outer failure and inner absence both become the empty text, which scrollStyleEntries treats
    // like any style other than "original".
    entries << scrollStyleEntries(ffi, view.value_or(std::nullopt).value_or(QString()), scroll.value_or(std::nullopt).value_or(QString()));
    // 4. image quality
    if (const auto radios = co_await tryRead(toolbarImageQuality(args.peerId, ffi, args.dialogs), "image quality")) {
        ToolbarMenuEntries children;
        for (const TRadioMenu& r : *radios) children << ToolbarMenuEntry::radio(r, QStringLiteral("image_quality_") + r.value);
        // Unlike the codec submenu, image quality is added whenever its read succeeds, even with
        // no radios.
        entries << ToolbarMenuEntry::submenu(translate(QStringLiteral("Image Quality")), children, QStringLiteral("image_quality"));
    }
    if (!ffi) co_return entries;
    // 5. codec
    if (const auto radios = co_await tryRead(toolbarCodec(ffi), "codec"); radios && !radios->isEmpty()) {
        ToolbarMenuEntries children;
        for (const TRadioMenu& r : *radios) children << ToolbarMenuEntry::radio(r, QStringLiteral("codec_") + r.value);
        entries << ToolbarMenuEntry::submenu(translate(QStringLiteral("Codec")), children, QStringLiteral("codec"));
    }
    if (!ffi) co_return entries;
    // 6. resolution
    if (args.resolutions) {
        if (auto submenu = args.resolutions->menuEntry()) entries << *submenu;
    }
    // 7. virtual displays
    if (showVirtualDisplayMenu(*ffi)) {
        const VirtualDisplayMenuChildren v = getVirtualDisplayMenuChildren(*ffi, args.peerId);
        ToolbarMenuEntries children;
        for (const TToggleMenu& t : v.displays) children << ToolbarMenuEntry::toggle(t);
        if (v.amyuni) {
            TTextMenu minus{QStringLiteral("-"), v.amyuni->onMinus, {}, false};
            // The count is a text entry with no handler, set between the minus and plus buttons.
            TTextMenu count{QString::number(v.amyuni->count), {}, {}, false};
            TTextMenu plus{QStringLiteral("+"), v.amyuni->onPlus, {}, false};
            children << ToolbarMenuEntry::text(minus, QStringLiteral("virtual_display_minus"))
                     << ToolbarMenuEntry::text(count, QStringLiteral("virtual_display_count"))
                     << ToolbarMenuEntry::text(plus, QStringLiteral("virtual_display_plus"));
        }
        if (v.plugOutAll) children << ToolbarMenuEntry::divider() << ToolbarMenuEntry::text(*v.plugOutAll, QStringLiteral("plug_out_all"));
        entries << ToolbarMenuEntry::submenu(translate(QStringLiteral("Virtual display")), children, QStringLiteral("virtual_display"));
    }
    // 8. cursor options
    if (const auto toggles = co_await tryRead(toolbarCursor(args.peerId, ffi), "cursor"); toggles && !toggles->isEmpty()) {
        entries << ToolbarMenuEntry::divider();
        for (const TToggleMenu& t : *toggles) entries << ToolbarMenuEntry::toggle(t);
    }
    if (!ffi) co_return entries;
    // 9. separator
    entries << ToolbarMenuEntry::divider();
    // 10. display toggles
    if (const auto toggles = co_await tryRead(toolbarDisplayToggle(args.peerId, ffi), "display toggle")) {
        for (const TToggleMenu& t : *toggles) entries << ToolbarMenuEntry::toggle(t);
    }
    if (!ffi) co_return entries;
    // 11. privacy mode
    if (ffi->ffiModel->keyboard() && ffi->ffiModel->pi.features.privacyMode) {
        const auto* state = PrivacyModeState::find(ffi->context().registry(), args.peerId);
        const QList<TToggleMenu> records = toolbarPrivacyMode(state ? state->value() : QString(), *ffi, args.dialogs);
        // One record shows as a top-level toggle and several as a submenu after a divider; none
        // adds nothing.
        if (records.size() == 1) {
            entries << ToolbarMenuEntry::toggle(records.first(), QStringLiteral("privacy_mode"));
        } else if (records.size() > 1) {
            ToolbarMenuEntries children;
            for (const TToggleMenu& t : records) children << ToolbarMenuEntry::toggle(t);
            entries << ToolbarMenuEntry::divider()
                    << ToolbarMenuEntry::submenu(translate(QStringLiteral("Privacy mode")), children, QStringLiteral("privacy_mode"));
        }
    }
    // 12. plugin items
    entries << ToolbarMenuEntry::slotEntry(QStringLiteral("plugin_items"));
    // The plugin slot is always last, even when earlier sources failed.
    co_return entries;
}
