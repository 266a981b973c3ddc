/*
 * Models the "Resolution" submenu for the session's current display: its entries, the selected
 * radio, the custom-size fields, the local resolution and the change request. build reads the FFI
 * model and the state again on each call, and menuEntry turns that result into toolbar entries
 * whose handlers call onChanged or changeResolution through a QPointer to the model.
 * changeResolution asks the core for the new size, waits on the clock, emits resolutionChecked and
 * then asks the ScreenAdjustor to fit the window. loadLocalResolution fills localResolution, which
 * bestFitResolution and the "fit local" item depend on.
 */
#include "models/toolbar/resolution_menu.h"

#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "bridge/kestrine.h"
#include "foundation/window_context.h"
#include "models/session/model.h"
#include "models/toolbar/screen_adjustor.h"
#include "models/windows/state_model.h"
#include "models/windows/window_operations.h"
#include "platform/screens.h"
#include "platform/window_control.h"
#include "platform/window_host.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace {

// Gives texts like "1920x1080", the same form that onChanged splits on 'x'.
QString sizeText(int w, int h) { return QStringLiteral("%1x%2").arg(w).arg(h); }

// Non-numeric text, including an empty custom field, gives no value, which stops onChanged.
std::optional<int> parseInt(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

}  // namespace

ResolutionsMenuModel::ResolutionsMenuModel(QString peerId, QPointer<FFI> ffi, QPointer<ScreenAdjustor> adjustor,
                                           QObject* parent)
    : QObject(parent), _peerId(std::move(peerId)), _ffi(ffi), _adjustor(adjustor) {}

// Without an FFI the result is -1, the same value as "all displays", which onChanged and
// changeResolution both refuse.
int ResolutionsMenuModel::currentDisplay() const { return _ffi ? _ffi->ffiModel->pi.currentDisplay : -1; }

// Divides the model's rect size by the current display's scale, leaving the position as is;
// example: 3840x2160 at scale 2 gives 1920x1080.
std::optional<QRectF> ResolutionsMenuModel::scaledRect() const {
    if (!_ffi || !_ffi->ffiModel->rect) return std::nullopt;
    const QRectF r = *_ffi->ffiModel->rect;
    const double scale = _ffi->ffiModel->pi.scaleOfDisplay(currentDisplay());
    return QRectF(r.left(), r.top(), r.width() / scale, r.height() / scale);
}

Resolution ResolutionsMenuModel::currentResolution() const {
    const auto r = scaledRect();
    return r ? Resolution{int(r->width()), int(r->height())} : Resolution{0, 0};
}

// A virtual display accepts any size, so the local resolution itself fits; otherwise it fits only
// when the peer lists exactly that resolution.
std::optional<Resolution> ResolutionsMenuModel::bestFitResolution() const {
    if (!localResolution || !_ffi) return std::nullopt;
    if (_ffi->ffiModel->isVirtualDisplayResolution()) return localResolution;
    for (const Resolution& r : _ffi->ffiModel->pi.resolutions)
        if (r == *localResolution) return r;
    return std::nullopt;
}

// True when nothing is known, which hides the "fit local" item. Example: local 2560x1440 listed by
// the peer, current 1920x1080, so false and the item is shown.
bool ResolutionsMenuModel::isRemoteResolutionFitLocal() const {
    if (!localResolution) return true;
    const auto best = bestFitResolution();
    if (!best) return true;
    return *best == currentResolution();
}

// A remembered "custom" choice for this peer and display wins; otherwise the current size text
// selects the matching radio, if the peer lists it.
void ResolutionsMenuModel::setGroupValue() {
    if (_ffi && _ffi->context().hasState()) {
        const auto last = _ffi->context().state().getLastResolutionGroupValue(_peerId, currentDisplay());
        if (last && *last == kCustom) {
            groupValue = kCustom;
            return;
        }
    }
    const Resolution r = currentResolution();
    groupValue = sizeText(r.width, r.height);
}

ResolutionMenuEntries ResolutionsMenuModel::build() {
    ResolutionMenuEntries e;
    if (!_ffi) return e;
    const FfiModel& model = *_ffi->ffiModel;
    const PeerInfo& pi = model.pi;
    const bool virtualDisplay = model.isVirtualDisplayResolution();
    // Shown only with the keyboard permission, a virtual display or more than one peer resolution,
    // and a single current display rather than all.
    if (!model.keyboard() || !(virtualDisplay || pi.resolutions.size() > 1) || pi.currentDisplay == -1) return e;
    e.shown = true;
    const bool showOriginal = model.isOriginalResolutionSet() && !model.isOriginalResolution();
    const bool showFitLocal = !isRemoteResolutionFitLocal();
    setGroupValue();
    // The custom fields are filled once per model, so user edits survive later rebuilds.
    if (!_customSet) {
        _customSet = true;
        if (const auto r = scaledRect()) {
            customWidth = QString::number(int(r->width()));
            customHeight = QString::number(int(r->height()));
        }
    }
    // The original size is offered only when it is set, differs from the current one and is listed
    // by the peer.
    if (const auto d = pi.tryGetDisplayIfNotAllDisplay(); d && showOriginal) {
        const Resolution original{d->originalWidth, d->originalHeight};
        if (pi.resolutions.contains(original)) e.original = original;
    }
    if (showFitLocal) e.fitLocal = localResolution.value_or(Resolution{0, 0});
    e.custom = virtualDisplay;
    // The divider separates the special items above from the list of peer resolutions.
    e.divider = showOriginal || showFitLocal || virtualDisplay;
    for (const Resolution& r : pi.resolutions) e.resolutions << sizeText(r.width, r.height);
    e.groupValue = groupValue;
    return e;
}

std::optional<ToolbarMenuEntry> ResolutionsMenuModel::menuEntry() {
    const ResolutionMenuEntries e = build();
    if (!e.shown) return std::nullopt;
    // Handlers hold a QPointer to the model, so presses after the model is destroyed do nothing.
    QPointer<ResolutionsMenuModel> self(this);
    auto change = [self](Resolution r) {
        return [self, r] {
            if (self) spawn(self->changeResolution(r.width, r.height), QStringLiteral("change the resolution"));
        };
    };
    auto chosen = [self](const QString& value) {
        if (self) self->onChanged(value);
    };
    ToolbarMenuEntries children;
    if (e.original) children << ToolbarMenuEntry::text(TTextMenu{originalText(*e.original), change(*e.original), {}, false},
                                                       QStringLiteral("resolution_original"));
    if (e.fitLocal) {
        TTextMenu fit{fitLocalText(e.fitLocal), {}, {}, false};
        // The best fit is computed again at press time, not taken from the build.
        fit.onPressed = [self] {
            if (!self) return;
            if (const auto best = self->bestFitResolution())
                spawn(self->changeResolution(best->width, best->height), QStringLiteral("change the resolution"));
        };
        children << ToolbarMenuEntry::text(std::move(fit), QStringLiteral("resolution_fit_local"));
    }
    if (e.custom)
        children << ToolbarMenuEntry::radio(TRadioMenu{translate(QStringLiteral("resolution_custom_tip")), kCustom, e.groupValue, chosen},
                                            QStringLiteral("resolution_custom"));
    if (e.divider) children << ToolbarMenuEntry::divider();
    for (const QString& r : e.resolutions)
        children << ToolbarMenuEntry::radio(TRadioMenu{r, r, e.groupValue, chosen}, QStringLiteral("resolution_") + r);
    return ToolbarMenuEntry::submenu(translate(QStringLiteral("Resolution")), std::move(children), QStringLiteral("resolution"));
}

QString ResolutionsMenuModel::originalText(const Resolution& r) {
    return translate(QStringLiteral("resolution_original_tip")) + QLatin1Char(' ') + sizeText(r.width, r.height);
}

QString ResolutionsMenuModel::fitLocalText(const std::optional<Resolution>& local) {
    const Resolution r = local.value_or(Resolution{0, 0});
    return translate(QStringLiteral("resolution_fit_local_tip")) + QLatin1Char(' ') + sizeText(r.width, r.height);
}

// Example: "1a9 2x80 5" keeps 1, 9, 2, 8 and stops there, giving "1928".
QString ResolutionsMenuModel::filterCustomField(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (out.size() >= kCustomFieldMaxDigits) break;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    }
    return out;
}

// The choice, including none, is stored before parsing, so it is remembered even when the sizes
// are unreadable or equal to the current ones. Example: "2560x1440" gives 2560 and 1440; "custom"
// takes the field texts.
void ResolutionsMenuModel::onChanged(const std::optional<QString>& value) {
    if (!_ffi || currentDisplay() == -1) return;
    if (_ffi->context().hasState()) _ffi->context().state().setLastResolutionGroupValue(_peerId, currentDisplay(), value);
    if (!value) return;
    std::optional<int> w, h;
    if (*value == kCustom) {
        w = parseInt(customWidth);
        h = parseInt(customHeight);
    } else {
        const QStringList parts = value->split(QLatin1Char('x'));
        if (parts.size() == 2) {
            w = parseInt(parts[0]);
            h = parseInt(parts[1]);
        }
    }
    if (!w || !h) return;
    if (Resolution{*w, *h} == currentResolution()) return;
    spawn(changeResolution(*w, *h), QStringLiteral("change the resolution"));
}

// The pointers are copied into locals and the display index is read before the first await; each
// one is checked after the awaits, since the model, session or adjustor can be destroyed
// meanwhile.
QCoro::Task<> ResolutionsMenuModel::changeResolution(int width, int height) {
    QPointer<ResolutionsMenuModel> self(this);
    QPointer<FFI> ffi = _ffi;
    QPointer<ScreenAdjustor> adjustor = _adjustor;
    if (!ffi || ffi->ffiModel->pi.currentDisplay == -1) co_return;
    const int display = ffi->ffiModel->pi.currentDisplay;
    co_await ffi->context().core().sessionChangeResolution(ffi->sessionId, display, width, height);
    if (!ffi) co_return;
    // The check belongs to the session, not to the menu: it runs also when the menu has closed.
    co_await ffi->context().clock()->sleepFor(kResolutionCheckMs, ffi);
    if (!ffi) co_return;
    const auto rect = ffi->ffiModel->rect;
    // Compares the unscaled rect with the requested size, truncating both sides to int.
    const bool matched = rect && int(rect->width()) == width && int(rect->height()) == height;
    if (self) Q_EMIT self->resolutionChecked(matched);
    // The window is fitted only after a match and only when the adjustor says it can be adjusted.
    if (!matched || !adjustor) co_return;
    const bool can = co_await adjustor->isWindowCanBeAdjusted();
    if (!adjustor || !can) co_return;
    co_await adjustor->doAdjustWindow();
}

std::optional<Resolution> ResolutionsMenuModel::parseMainDisplay(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug().noquote() << QStringLiteral("Failed to decode %1, %2").arg(text, error.errorString());
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    const QJsonValue w = o.value(QStringLiteral("w")), h = o.value(QStringLiteral("h"));
    // Both values must be whole numbers. Example: {"w":1920,"h":1080} gives 1920x1080,
    // {"w":1920.5,"h":1080} gives none, and a JSON array gives none.
    if (!w.isDouble() || !h.isDouble() || w.toDouble() != double(w.toInt()) || h.toDouble() != double(h.toInt()))
        return std::nullopt;
    return Resolution{w.toInt(), h.toInt()};
}

void ResolutionsMenuModel::loadLocalResolution() {
    if (!_ffi) return;
    Kestrine& core = _ffi->context().core();
    bool wayland = false;
    try {
        wayland = core.mainCurrentIsWayland();
    } catch (...) {
        wayland = false;
    }
    // Hook first, else the screen under the window frame's center, in physical pixels: a 1280x720
    // frame at scale factor 2 gives 2560x1440. If nothing is found, the previous value stays and
    // no rebuild is requested.
    if (wayland) {
        std::optional<Resolution> size;
        if (waylandScreenSize) {
            size = waylandScreenSize();
        } else if (WindowControl* control = windowControlOf(_ffi->context())) {
            if (const auto frame = control->frame()) {
                if (const auto screen = screenAt(WindowHost::instance().screens().screens(), frame->center()))
                    size = Resolution{int(screen->frame.width() * screen->scaleFactor),
                                      int(screen->frame.height() * screen->scaleFactor)};
            }
        }
        if (size) {
            localResolution = size;
            Q_EMIT rebuildRequested();
        }
        return;
    }
    // Cleared before the read, so a failed or undecodable read leaves no local resolution; this
    // path emits no rebuild signal.
    localResolution.reset();
    QString text;
    try {
        text = core.mainGetMainDisplay();
    } catch (...) {
        qDebug().noquote() << "Failed to read the main display";
        return;
    }
    localResolution = parseMainDisplay(text);
}
