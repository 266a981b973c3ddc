#pragma once
// The in-session toolbar of one remote tab: the bar of menu buttons (pin first, then the menus in
// the order the list gives them) with the handle below it, or the handle alone while collapsed.
// It hangs from the top edge of the tab, centred; the handle stands at its stored place along
// the edge. A bar wider than the tab scrolls sideways (wheel or its thin scroll bar), so every
// button stays reachable. The toolbar lays itself out again whenever the tab or the toolbar
// changes size. An unpinned toolbar collapses 5 s after the pointer moved onto the remote image.
// Only the bar and the handle take the pointer; the rest of the toolbar's area lets it through
// to the remote image.

#include "foundation/observable.h"
#include "models/toolbar/toolbar_state.h"
#include "models/session/model.h"
#include "ui/toolbar/toolbar_items.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class DraggableShowHide;
class QHBoxLayout;
class QScrollArea;
class WindowContext;

// The pin button: pinned or not, as the state says.
class PinMenu : public IconMenuButton {
    Q_OBJECT
public:
    PinMenu(ToolbarState* state, QWidget* parent = nullptr);
    void refresh();

private:
    QPointer<ToolbarState> _state;
};

class RemoteToolbar;

// One menu button of the bar. `make` builds the button (inside `barRow()` when it shows or hides
// itself as it is made); `visible`, when given, decides whether the slot shows it now and is
// asked again whenever one of `watch` changes.
struct ToolbarMenuSlot {
    QString key;
    std::function<QWidget*(RemoteToolbar& toolbar)> make;
    std::function<bool()> visible;
    QList<QPointer<ObservableBase>> watch;
};

class RemoteToolbar : public QWidget {
    Q_OBJECT
public:
    // The enter/leave listener the page installs: called with true when the pointer enters the
    // remote image and false when it leaves it.
    using PointerListener = std::function<void(bool entered)>;
    using Registrar = std::function<void(const void* key, PointerListener listener)>;
    using Remover = std::function<void(const void* key)>;

    RemoteToolbar(WindowContext& ctx, QString peerId, FFI* ffi, ToolbarState* state, Registrar registrar,
                  Remover remover, QList<ToolbarMenuSlot> menus, QWidget* parent = nullptr);
    ~RemoteToolbar() override;

    WindowContext& context() const { return _ctx; }
    QString peerId() const { return _peerId; }
    FFI* ffi() const { return _ffi.data(); }
    ToolbarState* state() const { return _state; }
    Observable<double>& position() { return _position; }
    Observable<bool>& dragging() { return _dragging; }
    ToolbarAutoHide& autoHide() { return *_autoHide; }
    // The bar's frame, the scrolling area inside it and the row of buttons it scrolls.
    QWidget* bar() const { return _bar; }
    QScrollArea* barScroll() const { return _scroll; }
    QWidget* barRow() const { return _row; }
    DraggableShowHide* handle() const { return _handle; }

    void triggerAutoHide();
    // The toolbar's full-screen setter and the minimise of its window.
    void _setFullscreen(bool value);
    void _minimize();

    // Takes the parent's width and lays the bar and the handle out over it.
    void relayout();
    // The whole width of the tab, as high as the bar and the handle.
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<> readPosition(QPointer<RemoteToolbar> self);
    void rebuildSlots();
    void onShowChanged();
    // The bar and the handle over the toolbar's present width; the mask follows them.
    void layoutContents();
    QSize barSize(int availableWidth) const;

    WindowContext& _ctx;
    QString _peerId;
    QPointer<FFI> _ffi;
    QPointer<ToolbarState> _state;
    Remover _remover;
    QList<ToolbarMenuSlot> _menus;
    Observable<double> _position{0.5};
    Observable<bool> _dragging{false};
    ToolbarAutoHide* _autoHide = nullptr;

    QWidget* _bar = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _row = nullptr;
    QHBoxLayout* _barRow = nullptr;
    PinMenu* _pin = nullptr;
    QList<QWidget*> _slotWidgets;
    DraggableShowHide* _handle = nullptr;
    int _dragX = -1;  // the handle's left edge while dragged
};
