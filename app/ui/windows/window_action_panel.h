#pragma once
// The right end of every window's own title bar: the list of tabs scrolled out of sight, the
// page's tail control, and the Minimize, Maximize/Restore and Close buttons. The window
// operations it shares with the tab bar are in models/windows/window_operations.h, the close rules of
// the windows in models/windows/window_close_rules.h, the close confirmation in close_confirm_dialog.h.

#include "foundation/observable.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/windows/window_close_rules.h"
#include "models/windows/window_operations.h"
#include "ui/windows/close_confirm_dialog.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QMenu;
class QTimer;
class WindowContext;
class WindowControl;

// The observable label of a tab, made from its key (or label).
using TabLabelGetter = std::function<std::shared_ptr<Observable<QString>>(const QString& key)>;

// A square button of the bar holding one glyph of the "Tabbar" set.
class ActionIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 12;
    static constexpr int kBoxSize = 27;
    static constexpr int kTooltipWaitMs = 1000;

    ActionIcon(const QString& message, uint glyph, std::function<void()> onTap, bool isClose = false,
               int iconSize = kIconSize, int boxSize = kBoxSize, QWidget* parent = nullptr);

    // Runs first when the pointer goes down, with the pointer's global position.
    std::function<void(QPoint globalPos)> onTapDown;

    QString message() const { return _message; }
    uint glyph() const { return _glyph; }
    bool isClose() const { return _isClose; }
    bool isEnabledAction() const { return static_cast<bool>(_onTap); }
    bool hovered() const { return _hovered(); }
    Observable<bool>& hoverFlag() { return _hovered; }

    void setMessage(const QString& message);
    void setGlyph(uint glyph);
    // An empty action shows the button disabled.
    void setOnTap(std::function<void()> onTap);
    // The glyph colour as drawn now.
    QColor glyphColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Reached with Tab; Space or Return presses it.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString _message;
    uint _glyph;
    std::function<void()> _onTap;
    bool _isClose;
    int _iconSize;
    int _boxSize;
    bool _pressed = false;
    Observable<bool> _hovered{false};
    QTimer* _tooltipTimer = nullptr;
};

// "New Connection": brings the main window to the front.
ActionIcon* makeAddButton(WindowContext& ctx, QWidget* parent = nullptr);

class WindowActionPanel : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool isMainWindow = false;
        bool showMaximize = true;
        QWidget* tail = nullptr;
        WindowCloseCallback onClose;
        ObservableList<QString>* invisibleTabKeys = nullptr;
        TabLabelGetter labelGetter;
    };
    WindowActionPanel(WindowContext& ctx, DesktopTabController* controller, Options options, QWidget* parent = nullptr);

    // The hidden-tabs list is offered: 2+ tabs of a session or connection-manager window.
    bool showTabDowndown() const;
    // Some key of the hidden list still belongs to a tab.
    bool existingInvisibleTab() const;
    // Items of the hidden-tabs menu: "n. label" with the tab key.
    QList<QPair<QString, QString>> hiddenTabItems() const;
    // Opens the hidden-tabs menu at a global position (the menu stays owned by the panel).
    QMenu* openHiddenTabsMenu(const QPoint& globalPos);

    // Runs the Close button's sequence.
    QCoro::Task<> closeSequence();

    ActionIcon* dropDownButton() const { return _dropDown; }
    ActionIcon* minimizeButton() const { return _minimize; }
    ActionIcon* maximizeButton() const { return _maximize; }
    ActionIcon* closeButton() const { return _close; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refreshDropDown();
    void refreshMaximize();

    QPointer<WindowContext> _ctx;
    QPointer<DesktopTabController> _controller;
    Options _options;
    ActionIcon* _dropDown = nullptr;
    ActionIcon* _minimize = nullptr;
    ActionIcon* _maximize = nullptr;
    ActionIcon* _close = nullptr;
    QPoint _menuPos;
    QPointer<QMenu> _menu;
};
