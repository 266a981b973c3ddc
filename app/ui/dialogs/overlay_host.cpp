#include "ui/dialogs/overlay_host.h"

#include <QChildEvent>
#include <QEvent>
#include <QVariant>

namespace {
constexpr const char* kHostProperty = "_pallisant_overlay_host";

// The window's focus widget, also while the window is not the active one.
QWidget* windowFocus(const QWidget* w) { return w->window()->focusWidget(); }

// Whether the window's focus lies in `entry`; compares pointers only, so that an entry being
// deleted (whose children may still be there) can be asked too.
bool holdsFocus(const QWidget* window, const QWidget* entry) {
    for (const QWidget* w = windowFocus(window); w; w = w->parentWidget()) {
        if (w == entry) return true;
    }
    return false;
}
}  // namespace

OverlayHost::OverlayHost(QWidget* target) : QWidget(target) {
    setObjectName(QStringLiteral("overlayHost"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(target->rect());
    hide();
    target->installEventFilter(this);
    target->setProperty(kHostProperty, QVariant::fromValue<QObject*>(this));
}

OverlayHost::~OverlayHost() {
    // Entries are deleted as our children after this body; they must not call back into us.
    for (QObject* child : children()) child->disconnect(this);
}

OverlayHost* OverlayHost::ensure(QWidget* target) {
    if (!target) return nullptr;
    const QVariant v = target->property(kHostProperty);
    if (v.isValid()) {
        if (auto* host = qobject_cast<OverlayHost*>(v.value<QObject*>())) return host;
    }
    return new OverlayHost(target);
}

OverlayHost* OverlayHost::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kHostProperty);
        if (v.isValid()) {
            if (auto* host = qobject_cast<OverlayHost*>(v.value<QObject*>())) return host;
        }
    }
    return nullptr;
}

QWidget* OverlayHost::insert(QWidget* entry, bool passThroughPointer) {
    if (!entry) return nullptr;
    entry->setParent(this);
    entry->setAttribute(Qt::WA_TransparentForMouseEvents, passThroughPointer);
    entry->setGeometry(rect());
    _entries.append(entry);
    if (QWidget* focus = windowFocus(this); focus && focus != entry && !entry->isAncestorOf(focus))
        _focusBefore.insert(entry, focusChainFrom(focus));
    connect(entry, &QObject::destroyed, this, [this, entry] {
        _entries.removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
        // Deleted without `remove`: its focused child may have cleared the window's focus already.
        restoreFocusFrom(entry, !windowFocus(this) || holdsFocus(this, entry));
        syncState();
        Q_EMIT entriesChanged();
    });
    entry->show();
    entry->raise();
    syncState();
    Q_EMIT entriesChanged();
    return entry;
}

void OverlayHost::remove(QWidget* entry) {
    if (!contains(entry)) return;
    _entries.removeIf([entry](const QPointer<QWidget>& p) { return p.data() == entry; });
    entry->disconnect(this);
    // Hiding moves a focus held inside the entry on along the window's focus chain.
    const bool hadFocus = holdsFocus(this, entry);
    entry->hide();
    entry->deleteLater();
    restoreFocusFrom(entry, hadFocus);
    syncState();
    Q_EMIT entriesChanged();
}

QList<QPointer<QWidget>> OverlayHost::focusChainFrom(QWidget* focus) {
    QList<QPointer<QWidget>> chain{focus};
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        auto* host = qobject_cast<OverlayHost*>(w->parentWidget());
        if (host && host->contains(w)) {
            chain += host->_focusBefore.value(w);
            break;
        }
    }
    return chain;
}

void OverlayHost::restoreFocusFrom(const QWidget* entry, bool entryHadFocus) {
    const QList<QPointer<QWidget>> chain = _focusBefore.take(entry);
    if (!entryHadFocus) return;
    // The entry is hidden or gone by now, and with it every widget inside it.
    for (const QPointer<QWidget>& w : chain) {
        if (w && w->isVisible() && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // Nothing that held it is left (or nothing held it). An entry still shown here keeps a focus
    // the hiding passed on into it, and keeps the content below from getting one; else the
    // content takes it when it can, else nobody: never the widget the entry's hiding passed it
    // on to elsewhere (a title bar's button, say).
    QWidget* focus = windowFocus(this);
    bool entryLeft = false;
    for (const QPointer<QWidget>& p : _entries) {
        if (!p || p->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
        if (focus && (p == focus || p->isAncestorOf(focus))) return;
        entryLeft = true;
    }
    QWidget* content = target();
    if (!entryLeft && content && content->focusPolicy() != Qt::NoFocus && content->isVisible() && content->isEnabled())
        content->setFocus(Qt::OtherFocusReason);
    else if (focus) focus->clearFocus();
}

QList<QWidget*> OverlayHost::entries() const {
    QList<QWidget*> out;
    for (const auto& p : _entries) {
        if (p) out.append(p.data());
    }
    return out;
}

bool OverlayHost::contains(const QWidget* entry) const {
    for (const auto& p : _entries) {
        if (p && p.data() == entry) return true;
    }
    return false;
}

void OverlayHost::syncState() {
    bool anyInput = false;
    bool any = false;
    for (const auto& p : _entries) {
        if (!p) continue;
        any = true;
        if (!p->testAttribute(Qt::WA_TransparentForMouseEvents)) anyInput = true;
    }
    // With only pass-through entries the host must not take the pointer either.
    setAttribute(Qt::WA_TransparentForMouseEvents, !anyInput);
    // Entries that cover only part of the host (a mask each) leave the rest to the content.
    QRegion region;
    bool allMasked = any;
    for (const auto& p : _entries) {
        if (!p) continue;
        if (p->mask().isEmpty()) {
            allMasked = false;
            break;
        }
        region += p->mask().translated(p->pos());
    }
    if (allMasked) setMask(region);
    else clearMask();
    setVisible(any);
    if (any) raise();
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        switch (event->type()) {
            case QEvent::Resize:
                setGeometry(parentWidget()->rect());
                for (const auto& p : _entries) {
                    if (p) p->setGeometry(rect());
                }
                break;
            case QEvent::ChildAdded: {
                // A widget added to the target later must not cover the overlays.
                auto* child = static_cast<QChildEvent*>(event)->child();
                if (child != this && child->isWidgetType() && isVisible()) raise();
                break;
            }
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
