#pragma once
// Tagged overlay dialogs. Every model bundle owns one OverlayDialogManager: the window's global
// bundle for window-wide dialogs, each session tab's bundle for that session's dialogs. A dialog
// is an entry on an OverlayHost (a mask over the window's or page's content with the dialog view
// centred on it); `show` hands the caller an awaitable result.
//
// A result tells how the dialog ended: closed by itself (its buttons, Enter, Escape), dismissed by
// the user (a release on the mask, the back event), or dismissed by the program (`dismissByTag`,
// `dismissAll`, for example a newer message box replacing it). Callers that answer the core when
// the user declines check `dismissedByProgram()` first.

#include "foundation/observable.h"
#include "foundation/window_context.h"
#include "models/session/bundle_dialogs.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

class OverlayHost;
class OverlayDialogManager;

enum class DialogEnd {
    Closed,              // the dialog's own close function (a button, Enter, Escape)
    DismissedByUser,     // a release on the mask or the back event
    DismissedByProgram,  // dismissByTag, dismissAll or the manager going away
};

template <typename T>
struct DialogResult {
    std::optional<T> value;
    DialogEnd end = DialogEnd::Closed;

    bool hasValue() const { return value.has_value(); }
    bool dismissedByProgram() const { return end == DialogEnd::DismissedByProgram; }
    bool dismissedByUser() const { return end == DialogEnd::DismissedByUser; }
};

// Raised through a dialog's result when there is no overlay to show it on.
class DialogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a manager's dialogs appear. `state()` gives the overlay of the widget that carries the
// key; else the window's own overlay (its navigator); else nothing. A session page installs a
// subclass or a keyed instance so that the session's dialogs appear inside its page.
class OverlayKeyState {
public:
    explicit OverlayKeyState(WindowContext* context = nullptr, QWidget* key = nullptr);
    virtual ~OverlayKeyState() = default;

    void setKey(QWidget* key) { _key = key; }
    QWidget* key() const { return _key; }
    void setContext(WindowContext* context);

    virtual OverlayHost* state() const;

private:
    QPointer<WindowContext> _context;
    QPointer<QWidget> _key;
};

namespace dialogdetail {

// The dialog as the manager keeps it ("Dialog"): its overlay entry and its completion.
struct DialogRecord {
    QString tag;
    QPointer<QWidget> entry;
    QPointer<QWidget> view;
    QPointer<OverlayHost> host;
    bool completed = false;
    // Completes the awaited result without a value, ended as given (no-op once completed).
    std::function<void(DialogEnd)> completeEmpty;
    // Removes the overlay entry if it is still shown.
    void takeOffScreen();
};

template <typename T>
struct DialogState {
    bool done = false;
    DialogResult<T> result;
    std::coroutine_handle<> waiter;
};

template <typename T>
struct DialogAwaiter {
    std::shared_ptr<DialogState<T>> state;
    std::coroutine_handle<> handle;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept {
        handle = h;
        state->waiter = h;
    }
    void await_resume() noexcept { handle = nullptr; }
    // A caller that dropped its task while waiting must not be resumed later.
    ~DialogAwaiter() {
        if (state && handle && state->waiter == handle) state->waiter = nullptr;
    }
};

void logCompleteError(const QString& error);

template <typename T>
void completeState(const std::shared_ptr<DialogState<T>>& state, std::optional<T> value, DialogEnd end) {
    if (state->done) return;
    state->done = true;
    state->result = DialogResult<T>{std::move(value), end};
    if (auto waiter = std::exchange(state->waiter, nullptr)) {
        try {
            waiter.resume();
        } catch (const std::exception& e) {
            logCompleteError(QString::fromUtf8(e.what()));
        }
    }
}

}  // namespace dialogdetail

// What a dialog's builder receives: its tag, its close function (with an optional result) and a
// set-state function that refreshes the dialog in place. Cheap to copy into button handlers.
template <typename T>
class DialogController {
public:
    DialogController() = default;
    DialogController(OverlayDialogManager* manager, std::shared_ptr<dialogdetail::DialogRecord> record,
                     std::shared_ptr<dialogdetail::DialogState<T>> state)
        : _manager(manager), _record(std::move(record)), _state(std::move(state)) {}

    QString tag() const { return _record ? _record->tag : QString(); }
    // The overlay the dialog is shown on (its build context).
    OverlayHost* overlay() const { return _record ? _record->host.data() : nullptr; }
    OverlayDialogManager* manager() const { return _manager; }
    bool isOpen() const { return _record && !_record->completed; }

    // The dialog's close function: unregisters the tag (whatever dialog holds it now), completes
    // this dialog once with the result and takes it off the screen.
    void close(std::optional<T> result = std::nullopt) const;
    // Runs `change`, then refreshes the dialog view in place (its widgets and their state stay).
    void setState(const std::function<void()>& change = {}) const;

private:
    QPointer<OverlayDialogManager> _manager;
    std::shared_ptr<dialogdetail::DialogRecord> _record;
    std::shared_ptr<dialogdetail::DialogState<T>> _state;
};

// How `OverlayDialogManager::show` shows a dialog. Declared outside the manager: a nested class
// with default member initialisers cannot serve as a default argument inside its enclosing
// class (clang refuses it until the class is complete).
struct OverlayShowOptions {
    std::optional<QString> tag;
    bool backDismiss = false;
    bool clickMaskDismiss = false;
};

class OverlayDialogManager : public QObject, public BundleDialogs {
    Q_OBJECT
public:
    static constexpr const char* kNoOverlayError =
        "[OverlayDialogManager] Failed to show dialog, _overlayState is null, call [setOverlayState] first";

    using ShowOptions = OverlayShowOptions;
    template <typename T>
    using Builder = std::function<QWidget*(DialogController<T>)>;

    explicit OverlayDialogManager(WindowContext* context = nullptr, QObject* parent = nullptr);
    ~OverlayDialogManager() override;

    WindowContext* context() const { return _context; }

    // Shows a dialog and returns its result. Without a tag the next number of the tag counter is
    // used. A tag already in use is taken over by the new dialog: the older one stays on the
    // screen with its result pending until its own close function runs.
    template <typename T>
    QCoro::Task<DialogResult<T>> show(Builder<T> builder, ShowOptions options = {});

    // Completes every open dialog of this manager without a result (dismissed by the program).
    void dismissAll() override;
    // Completes the dialog under the tag without a result; always drops the tag's back handlers.
    void dismissByTag(const QString& tag) override;
    bool existing(const QString& tag) const override;
    QStringList tags() const;

    // The loading dialog: a spinner, the translated text and Cancel. Cancel (or Escape) dismisses
    // every dialog of this manager, then runs `onCancel`. Returns the tag, at once.
    QString showLoading(const QString& text, std::function<void()> onCancel = {}) override;
    void showToast(const QString& text, bool error) override;

    void setOverlayState(std::shared_ptr<OverlayKeyState> state);
    OverlayKeyState& overlayState() const { return *_overlayState; }

    // The platform's back-navigation event: the newest handler consumes it. Returns whether a
    // handler took it.
    bool handleBack();

    // Whether the floating mobile-actions bar of a session is shown, kept as the local UI option
    // "showMobileActions". The option store is the window's core unless the two
    // functions below replace it (a session's own core link, tests).
    Observable<bool>& mobileActionsOverlayVisible() { return _mobileActionsOverlayVisible; }
    using LocalOptionGetter = std::function<QString(const QString& key)>;
    using LocalOptionSetter = std::function<void(const QString& key, const QString& value)>;
    void setLocalUiOptionAccess(LocalOptionGetter getter, LocalOptionSetter setter);
    void loadMobileActionsOverlayVisible();
    void setMobileActionsOverlayVisible(bool visible);

    // Internal: used by DialogController.
    void _closeFromDialog(const std::shared_ptr<dialogdetail::DialogRecord>& record);

private:
    using RecordPtr = std::shared_ptr<dialogdetail::DialogRecord>;
    // Shows the entry; returns the error text when there is no overlay.
    QString _showEntry(const ShowOptions& options, const RecordPtr& record,
                       const std::function<QWidget*()>& build);
    void _removeBackHandlers(const QString& tag);
    QString _readLocalOption(const QString& key);
    void _writeLocalOption(const QString& key, const QString& value);
    void _unregister(const QString& tag);

    QPointer<WindowContext> _context;
    std::shared_ptr<OverlayKeyState> _overlayState;
    QList<QPair<QString, RecordPtr>> _dialogs;  // insertion order
    QList<QPair<QString, std::function<void()>>> _backHandlers;
    int _tagCounter = 0;
    Observable<bool> _mobileActionsOverlayVisible{true};
    LocalOptionGetter _getLocalOption;
    LocalOptionSetter _setLocalOption;
};

// ---- template bodies ----

template <typename T>
void DialogController<T>::close(std::optional<T> result) const {
    if (!_record) return;
    if (_manager) _manager->_closeFromDialog(_record);
    const auto record = _record;  // keeps the record alive through the caller's resumption
    const auto state = _state;
    record->completed = true;
    record->takeOffScreen();
    dialogdetail::completeState(state, std::move(result), DialogEnd::Closed);
}

void dialogRebuildView(QWidget* view);

template <typename T>
void DialogController<T>::setState(const std::function<void()>& change) const {
    if (change) change();
    if (_record && _record->view) dialogRebuildView(_record->view);
}

namespace dialogdetail {

template <typename T>
std::function<void(DialogEnd)> makeCompleteEmpty(std::shared_ptr<DialogState<T>> state,
                                                 std::weak_ptr<DialogRecord> weak) {
    return [state, weak](DialogEnd end) {
        // Locals only from here: dropping the last reference to the record destroys this closure.
        const auto keepState = state;
        const auto r = weak.lock();
        if (r) {
            r->completed = true;
            r->takeOffScreen();
        }
        completeState<T>(keepState, std::nullopt, end);
    };
}

// The awaiting half of `show`; everything else runs before, outside any coroutine.
template <typename T>
QCoro::Task<DialogResult<T>> awaitDialog(std::shared_ptr<DialogState<T>> state, QString error) {
    if (!error.isEmpty()) throw DialogError(error.toStdString());
    // A named awaiter: temporaries in a co_await expression are not safe with every compiler.
    DialogAwaiter<T> awaiter{state, {}};
    co_await awaiter;
    co_return state->result;
}

}  // namespace dialogdetail

template <typename T>
QCoro::Task<DialogResult<T>> OverlayDialogManager::show(Builder<T> builder, ShowOptions options) {
    auto record = std::make_shared<dialogdetail::DialogRecord>();
    auto state = std::make_shared<dialogdetail::DialogState<T>>();
    record->completeEmpty = dialogdetail::makeCompleteEmpty<T>(state, record);
    const DialogController<T> controller(this, record, state);
    const QString error = _showEntry(options, record, [&builder, &controller]() { return builder(controller); });
    return dialogdetail::awaitDialog<T>(std::move(state), error);
}

class FFI;
// The overlay dialogs of a model bundle, as the interface shows them.
OverlayDialogManager& dialogsOf(FFI& ffi);
