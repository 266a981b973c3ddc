#include "ui/dialogs/overlay_host.h"

#include <QChildEvent>
#include <QEvent>
#include <QVariant>

namespace {
constexpr const char* kHostProperty = "_pallisant_overlay_host";
}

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
    connect(entry, &QObject::destroyed, this, [this] {
        _entries.removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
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
    entry->hide();
    entry->deleteLater();
    syncState();
    Q_EMIT entriesChanged();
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
