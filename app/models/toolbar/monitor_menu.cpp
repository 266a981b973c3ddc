/*
 * Models the monitor menu of a session toolbar: display buttons, a small map of the peer's display
 * layout, the individual-windows toggle and the action of a press. MonitorMenuModel keeps only a
 * peer id and a QPointer to the FFI, and each method reads the session again, returning empty or
 * default values once the FFI is gone. displaysMapOf scales the union of all displays to the map's
 * fixed height and places one numbered box per display.
 */
#include "models/toolbar/monitor_menu.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "models/windows/multi_window_manager.h"
#include "models/session/shared_states.h"

#include <QDebug>
#include <cmath>
#include <algorithm>

// Example: two 1920x1080 displays side by side at scale 1 give a 3840x1080 union, k ≈ 0.0222 and p
// = 4. The boxes are then ≈42.7x24, the second at x ≈ 46.7, and the map is ≈93.3x32.
DisplaysMap displaysMapOf(const QList<PeerDisplay>& displays, int current) {
    DisplaysMap map;
    const std::optional<QRectF> all = displaysRectOf(displays, true);
    // With no union or a zero height, the result is the default map: no boxes, 32 high.
    if (!all || all->height() <= 0) return map;
    const QRectF r = *all;
    // The peer's displays may lie past any screen (1e300, or a union that overflows): no map
    // then, rather than one of infinite or absurd size.
    auto unfit = [&]() {
        qDebug().noquote() << QStringLiteral("Failed to draw the displays map: the peer's displays span %1 x %2")
                                  .arg(r.width())
                                  .arg(r.height());
        return DisplaysMap{};
    };
    if (!std::isfinite(r.width()) || !std::isfinite(r.height())) return unfit();
    // The factor 0.75 keeps the boxes at three quarters of the height; p splits the rest equally
    // above and below.
    const double k = DisplaysMap::kHeight / r.height() * 0.75;
    const double p = (DisplaysMap::kHeight - r.height() * k) * 0.5;
    for (int i = 0; i < displays.size(); ++i) {
        const PeerDisplay& d = displays[i];
        // Scales at or below 1 count as 1. Only width and height are divided and truncated to int;
        // positions use the unscaled x and y.
        const double f = d.scale > 1 ? d.scale : 1;
        const int w = int(d.width / f);
        const int h = int(d.height / f);
        MonitorMapBox box;
        box.rect = QRectF((d.x - r.left()) * k + p, (d.y - r.top()) * k + p, w * k, h * k);
        box.number = i + 1;
        box.current = i == current;
        // The number's font is 65% of the box's shorter side.
        box.fontSize = 0.65 * std::min(w * k, h * k);
        map.boxes << box;
    }
    map.size = QSizeF(r.width() * k + 2 * p, r.height() * k + 2 * p);
    // The width is checked after scaling, so displays far apart in x give no map even though the
    // height always fits.
    if (!std::isfinite(map.size.width()) || map.size.width() > DisplaysMap::kMaxWidth) return unfit();
    return map;
}

MonitorMenuModel::MonitorMenuModel(QString peerId, QPointer<FFI> ffi) : _peerId(std::move(peerId)), _ffi(ffi) {}

bool MonitorMenuModel::showMonitorsToolbar() const {
    if (!_ffi) return false;
    try {
        // Any exception from the core reads as "not shown".
        return _ffi->context().core().mainGetUserDefaultOption(QStringLiteral("show_monitors_toolbar")) == QLatin1String("Y");
    } catch (...) {
        return false;
    }
}

bool MonitorMenuModel::supportIndividualWindows() const { return _ffi && _ffi->ffiModel->pi.isSupportMultiUiSession; }

int MonitorMenuModel::currentDisplay() const {
    if (!_ffi) return 0;
    // A per-peer current-display state in the registry takes precedence over the peer
    // information's value.
    if (const auto* state = CurrentDisplayState::find(_ffi->context().registry(), _peerId)) return state->value();
    return _ffi->ffiModel->pi.currentDisplay;
}

// Example: three displays with multi-UI support and current 1 give buttons 0, 1, 2 and -1, with 1
// selected. Tooltips are filled only in submenu form.
QList<MonitorMenuModel::Button> MonitorMenuModel::buttons(Form form) const {
    QList<Button> out;
    if (!_ffi) return out;
    const PeerInfo& pi = _ffi->ffiModel->pi;
    const int current = currentDisplay();
    const int count = static_cast<int>(pi.displays.size());
    for (int i = 0; i < count; ++i)
        out << Button{i, i == current, form == Form::Row ? QString() : QStringLiteral("#%1 monitor").arg(i + 1)};
    if (pi.isSupportMultiUiSession && count > 1)
        out << Button{-1, current == -1, form == Form::Row ? QString() : QStringLiteral("all monitors")};
    return out;
}

DisplaysMap MonitorMenuModel::map() const {
    if (!_ffi) return DisplaysMap{};
    return displaysMapOf(_ffi->ffiModel->pi.displays.items(), currentDisplay());
}

// A failed read leaves the value unset, so the toggle shows off; turning it on or off spawns the
// core write of "Y" or "N".
std::optional<TToggleMenu> MonitorMenuModel::individualWindowsToggle() const {
    if (!supportIndividualWindows()) return std::nullopt;
    QPointer<FFI> ffi = _ffi;
    std::optional<QString> value;
    try {
        value = ffi->context().core().sessionGetDisplaysAsIndividualWindows(ffi->sessionId);
    } catch (...) {
        qDebug().noquote() << "Failed to read whether displays are shown as individual windows";
    }
    TToggleMenu toggle;
    toggle.label = translate(QStringLiteral("Show displays as individual windows"));
    toggle.value = value.value_or(QString()) == QLatin1String("Y");
    toggle.onChanged = [ffi](bool on) {
        if (!ffi) return;
        spawn(ffi->context().core().sessionSetDisplaysAsIndividualWindows(ffi->sessionId, on ? QStringLiteral("Y") : QStringLiteral("N")),
              QStringLiteral("store the display behaviour"));
    };
    return toggle;
}

// In submenu form the mouse position is refreshed before the current-display check, so that step
// runs even for the current display. A failed read of the individual-windows option counts as not
// "Y" and the display opens in the same tab.
void MonitorMenuModel::onPressed(int index, Form form) const {
    QPointer<FFI> ffi = _ffi;
    if (!ffi) return;
    if (form == Form::Submenu && ffi->inputModel) ffi->inputModel->refreshMousePos();
    if (index == currentDisplay()) return;
    const PeerInfo& pi = ffi->ffiModel->pi;
    if (pi.isSupportMultiUiSession) {
        std::optional<QString> individual;
        try {
            individual = ffi->context().core().sessionGetDisplaysAsIndividualWindows(ffi->sessionId);
        } catch (...) {
        }
        if (individual.value_or(QString()) == QLatin1String("Y")) {
            openMonitorInNewTabOrWindow(ffi->context(), index, _peerId, static_cast<int>(pi.displays.size()));
            return;
        }
    }
    spawn(openMonitorInTheSameTab(index, ffi, form == Form::Submenu), QStringLiteral("show display %1").arg(index));
}
