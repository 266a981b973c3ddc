/*
 * Shows dialogs as overlay entries of a window and keeps their registry. Each shown dialog gets a
 * tag, a record and a DialogMask that dims the whole window and centres the dialog's view; the
 * mask goes into the OverlayHost found through OverlayKeyState. _dialogs keeps tag and record
 * pairs in show order, and _backHandlers keeps one Back action per shown tag, newest last. Closing
 * by the user, dismissing by tag or dismissing all unregisters a tag and completes its record with
 * a DialogEnd. Loading dialogs, toasts and the stored flag for the mobile actions overlay are also
 * provided here.
 */
#include "ui/dialogs/overlay_dialog_manager.h"

#include "ui/window_widget.h"

#include "models/session/model.h"

#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/dialogs/toast.h"
#include "foundation/window_context.h"
#include "bridge/kestrine.h"

#include <QDebug>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace dialogdetail {

void logCompleteError(const QString& error) {
    // Only logs; the caller carries on after the failure.
    qDebug().noquote() << QStringLiteral("Dialog complete catch error: ") + error;
}

void DialogRecord::takeOffScreen() {
    // A mask the host still holds is removed through the host; one it no longer holds is deleted
    // later, outside any event that may still be using it.
    if (entry && host && host->contains(entry)) host->remove(entry);
    else if (entry) entry->deleteLater();
    // Cleared so a second call does nothing.
    entry = nullptr;
}

}  // namespace dialogdetail

void dialogRebuildView(QWidget* view) {
    // Views of any other type are left as they are.
    if (auto* dialog = qobject_cast<CustomAlertDialog*>(view)) dialog->rebuild();
}

namespace {

// The overlay entry of one dialog: a mask over the whole window with the dialog view centred.
class DialogMask : public QWidget {
public:
    DialogMask(bool clickMaskDismiss, std::function<void()> dismiss, std::function<void()> back)
        : _clickMaskDismiss(clickMaskDismiss), _dismiss(std::move(dismiss)), _back(std::move(back)) {
        setObjectName(QStringLiteral("dialogMask"));
        // The mask paints its translucent fill itself; without this flag an opaque system
        // background would be drawn under it.
        setAttribute(Qt::WA_NoSystemBackground);
        auto* layout = new QGridLayout(this);
        // The 24 margin keeps the centred dialog at least 24 pixels from each window edge.
        layout->setContentsMargins(24, 24, 24, 24);
    }

    void setView(QWidget* view) {
        _view = view;
        static_cast<QGridLayout*>(layout())->addWidget(view, 0, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The dark or light mask is picked at every paint, so a theme change shows on the next
        // repaint.
        p.fillRect(rect(), dialogstyle::maskColor(dialogstyle::isDark(this)));
    }
    // Accepting the press keeps it from reaching widgets beneath the overlay; dismissing waits for
    // the release.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release on the dialog itself never dismisses it.
        const bool inside = _view && _view->geometry().contains(e->position().toPoint());
        e->accept();
        // Dismissing happens only when the mask was built with click dismissal on and a dismiss
        // action exists.
        if (!inside && _clickMaskDismiss && _dismiss) _dismiss();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Back) {
            // Back goes to the manager, which hands it to the newest dialog's handler, not
            // necessarily to this one.
            if (_back) _back();
            e->accept();
            return;
        }
        // Keys nobody in the dialog wanted stop here instead of reaching the content below.
        e->accept();
    }

private:
    bool _clickMaskDismiss;
    std::function<void()> _dismiss;
    std::function<void()> _back;
    QPointer<QWidget> _view;
};

}  // namespace

OverlayKeyState::OverlayKeyState(WindowContext* context, QWidget* key) : _context(context), _key(key) {}

void OverlayKeyState::setContext(WindowContext* context) { _context = context; }

OverlayHost* OverlayKeyState::state() const {
    // A key widget, when set, takes precedence over the context's window; with neither there is no
    // host.
    if (_key) return OverlayHost::ensure(_key);
    if (QWidget* window = windowWidget(_context.data())) return OverlayHost::ensure(window);
    return nullptr;
}

OverlayDialogManager::OverlayDialogManager(WindowContext* context, QObject* parent)
    : QObject(parent), _context(context), _overlayState(std::make_shared<OverlayKeyState>(context)) {}

OverlayDialogManager::~OverlayDialogManager() {
    // Dialogs on a page outlive nothing of their owner: end them as dismissed by the program.
    const auto open = std::exchange(_dialogs, {});
    _backHandlers.clear();
    for (const auto& [tag, record] : open) {
        // A record without a completion callback is dropped silently.
        if (record->completeEmpty) record->completeEmpty(DialogEnd::DismissedByProgram);
    }
}

void OverlayDialogManager::setOverlayState(std::shared_ptr<OverlayKeyState> state) {
    // Passing null restores the default state bound to this manager's context.
    _overlayState = state ? std::move(state) : std::make_shared<OverlayKeyState>(_context);
}

QString OverlayDialogManager::_showEntry(const ShowOptions& options, const RecordPtr& record,
                                         const std::function<QWidget*()>& build) {
    OverlayHost* host = _overlayState ? _overlayState->state() : nullptr;
    // A non-empty string reports failure; success returns the empty string.
    if (!host) return QString::fromLatin1(kNoOverlayError);

    QString tag;
    if (options.tag) {
        tag = *options.tag;
    } else {
        // Automatic tags are consecutive numbers from _tagCounter, which showLoading also uses.
        tag = QString::number(_tagCounter++);
    }
    record->tag = tag;
    record->host = host;

    bool replaced = false;
    for (auto& entry : _dialogs) {
        if (entry.first == tag) {
            // Same tag: the record replaces the old one in place and keeps its position in the
            // show order.
            entry.second = record;
            replaced = true;
            break;
        }
    }
    if (!replaced) _dialogs.append({tag, record});

    const std::weak_ptr<dialogdetail::DialogRecord> weak = record;
    QPointer<OverlayDialogManager> self(this);
    // The closure holds the record weakly so it does not keep the record alive, and the completed
    // check makes a second close do nothing.
    auto closeByUser = [self, weak] {
        auto r = weak.lock();
        if (!r || r->completed) return;
        if (self) self->_closeFromDialog(r);
        r->completeEmpty(DialogEnd::DismissedByUser);
    };
    auto* mask = new DialogMask(options.clickMaskDismiss, closeByUser, [self] {
        if (self) self->handleBack();
    });
    record->entry = mask;
    // The view is built after the mask exists and before it is inserted; a null view leaves an
    // empty mask.
    QWidget* view = build();
    if (view) {
        record->view = view;
        mask->setView(view);
    }
    host->insert(mask);

    const bool backDismiss = options.backDismiss;
    // A handler is added even when Back dismissal is off; it then does nothing but still consumes
    // Back.
    _backHandlers.append({tag, [closeByUser, backDismiss] {
                              if (backDismiss) closeByUser();
                          }});
    return {};
}

void OverlayDialogManager::_unregister(const QString& tag) {
    _dialogs.removeIf([&tag](const QPair<QString, RecordPtr>& e) { return e.first == tag; });
}

void OverlayDialogManager::_removeBackHandlers(const QString& tag) {
    _backHandlers.removeIf([&tag](const QPair<QString, std::function<void()>>& e) { return e.first == tag; });
}

void OverlayDialogManager::_closeFromDialog(const RecordPtr& record) {
    _unregister(record->tag);
    _removeBackHandlers(record->tag);
}

bool OverlayDialogManager::handleBack() {
    // With no dialog open, Back is left to the caller.
    if (_backHandlers.isEmpty()) return false;
    // Every handler consumes the event; only the newest one sees it.
    const auto handler = _backHandlers.last().second;
    // The newest entry is the one appended last by _showEntry.
    handler();
    return true;
}

void OverlayDialogManager::dismissAll() {
    // The map is emptied first so that a dialog opened by a resumed caller stays registered.
    const auto open = std::exchange(_dialogs, {});
    for (const auto& [tag, record] : open) {
        _removeBackHandlers(tag);
        // Each record ends as dismissed by the program; back handlers go first so Back no longer
        // reaches it.
        record->completeEmpty(DialogEnd::DismissedByProgram);
    }
}

void OverlayDialogManager::dismissByTag(const QString& tag) {
    RecordPtr found;
    for (const auto& e : _dialogs) {
        // Without a break the last match wins; an unknown tag only leaves both lists unchanged.
        if (e.first == tag) found = e.second;
    }
    _unregister(tag);
    _removeBackHandlers(tag);
    if (found) found->completeEmpty(DialogEnd::DismissedByProgram);
}

bool OverlayDialogManager::existing(const QString& tag) const {
    for (const auto& e : _dialogs) {
        if (e.first == tag) return true;
    }
    return false;
}

QStringList OverlayDialogManager::tags() const {
    QStringList out;
    for (const auto& e : _dialogs) out << e.first;
    return out;
}

namespace {

// An indeterminate circular progress indicator.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(36, 36);
        auto* anim = new QVariantAnimation(this);
        anim->setStartValue(0);
        anim->setEndValue(360);
        anim->setDuration(1200);
        // A loop count of -1 repeats without end, one full turn every 1200 ms.
        anim->setLoopCount(-1);
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _angle = v.toInt();
            update();
        });
        anim->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(dialogstyle::primary(), 4);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // The 3 pixel inset keeps the 4 pixel round-capped stroke inside the 36 by 36 widget.
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        // Angles are in sixteenths of a degree; starting at 90 minus the angle and sweeping -270
        // draws a 270 degree arc clockwise, so the 90 degree gap turns clockwise as the angle
        // grows.
        p.drawArc(r, (90 - _angle) * 16, -270 * 16);
    }

private:
    int _angle = 0;
};

QCoro::Task<> ignoreResult(QCoro::Task<DialogResult<bool>> task) { co_await std::move(task); }

}  // namespace

void OverlayDialogManager::showToast(const QString& text, bool error) { ::showToast(_context.data(), text, error); }

QString OverlayDialogManager::showLoading(const QString& text, std::function<void()> onCancel) {
    // The numeric tag comes from the counter shared with automatic tags and is returned so the
    // caller can close this dialog with dismissByTag.
    const QString tag = QString::number(_tagCounter++);
    QPointer<OverlayDialogManager> self(this);
    auto cancel = [self, onCancel] {
        // Cancelling dismisses every dialog of the manager, not just this one, before the caller's
        // onCancel runs.
        if (self) self->dismissAll();
        if (onCancel) onCancel();
    };
    auto task = show<bool>(
        [text, cancel](DialogController<bool>) -> QWidget* {
            auto* column = new QWidget;
            column->setObjectName(QStringLiteral("loadingContent"));
            column->setFixedWidth(240);  // its centred children take the whole 240
            auto* v = new QVBoxLayout(column);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(0);
            v->addSpacing(30);
            v->addWidget(new Spinner, 0, Qt::AlignHCenter);
            v->addSpacing(20);
            auto* label = new QLabel(translate(text));
            label->setObjectName(QStringLiteral("loadingText"));
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            QFont f = label->font();
            f.setPixelSize(15);
            label->setFont(f);
            v->addWidget(label, 0, Qt::AlignHCenter);
            v->addSpacing(20);
            auto* button = dialogButton(QStringLiteral("Cancel"), cancel);
            button->setObjectName(QStringLiteral("loadingCancel"));
            v->addWidget(button, 0, Qt::AlignHCenter);

            CustomAlertDialog::Params params;
            params.content = column;
            params.onCancel = cancel;
            return new CustomAlertDialog(params);
        },
        ShowOptions{tag, false, false});
    // The loading dialog's result is of no interest; a failure to show is logged.
    spawn(ignoreResult(std::move(task)), QStringLiteral("show loading dialog"));
    return tag;
}

void OverlayDialogManager::setLocalUiOptionAccess(LocalOptionGetter getter, LocalOptionSetter setter) {
    _getLocalOption = std::move(getter);
    _setLocalOption = std::move(setter);
}

QString OverlayDialogManager::_readLocalOption(const QString& key) {
    // An injected getter takes precedence over the core; without either, the empty string is
    // returned.
    if (_getLocalOption) return _getLocalOption(key);
    if (!_context) return {};
    try {
        // A throwing read is logged with the key and treated as empty.
        return _context->core().getLocalUiOption(key);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to read local option %1: %2").arg(key, currentExceptionText());
        return {};
    }
}

void OverlayDialogManager::_writeLocalOption(const QString& key, const QString& value) {
    if (_setLocalOption) {
        _setLocalOption(key, value);
        return;
    }
    if (!_context) return;
    // The write is spawned and not awaited, so it may finish after this call returns.
    spawn(_context->core().setLocalUiOption(key, value), QStringLiteral("store local option ") + key);
}

void OverlayDialogManager::loadMobileActionsOverlayVisible() {
    // Anything but "N", including an empty value when nothing was stored, counts as visible.
    _mobileActionsOverlayVisible.set(_readLocalOption(QStringLiteral("showMobileActions")) != QLatin1String("N"));
}

void OverlayDialogManager::setMobileActionsOverlayVisible(bool visible) {
    // The stored value is written before the observable changes, so listeners see the new state
    // only after the write has been started.
    _writeLocalOption(QStringLiteral("showMobileActions"), visible ? QStringLiteral("Y") : QStringLiteral("N"));
    _mobileActionsOverlayVisible.set(visible);
}

// The downcast is valid only when the FFI's manager is an OverlayDialogManager.
OverlayDialogManager& dialogsOf(FFI& ffi) { return static_cast<OverlayDialogManager&>(ffi.dialogManager()); }

namespace {
// Every bundle's dialogs are overlay dialogs of its window.
const bool g_bundleDialogsInstalled = (BundleDialogs::installMaker([](WindowContext& context) -> std::unique_ptr<BundleDialogs> {
    // The comma operator runs installMaker during static initialisation; the bool only gives the
    // call a variable to initialise.
    return std::make_unique<OverlayDialogManager>(&context);
}), true);
}  // namespace
