#pragma once
// The view at the top of every window: the window's own title bar (application icon, tab strip,
// window action panel) above the page of the selected tab. It draws one DesktopTabController,
// moves the window when the bar is dragged, maximises or restores it on a double tap, scrolls
// the strip with the wheel, tracks the tabs scrolled out of sight, keeps every tab's page alive
// in a page view switched only by the controller, and follows its window's events (state,
// frame saving, close request).

#include "foundation/clock.h"
#include "foundation/observable.h"
#include "models/windows/desktop_tab_controller.h"
#include "ui/windows/window_action_panel.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;
class QVariantAnimation;
class WindowContext;
struct TabbarTheme;
enum class WindowEvent;

struct TabThemeConf {
    int iconSize = 18;
};

struct DesktopTabOptions {
    Observable<bool>* blockTab = nullptr;
    TabLabelGetter labelGetter;
    std::optional<int> maxLabelWidth;
    WindowCloseCallback onWindowCloseButton;
    std::function<QWidget*(QWidget* pageView)> pageViewBuilder;
    std::optional<QColor> selectedBorderColor;
    bool showMaximize = true;
    std::function<QWidget*(const QString& key, QWidget* icon, QWidget* label, TabThemeConf conf)> tabBuilder;
    QWidget* tail = nullptr;
};

class TabStripView;
class DesktopTabButton;

class DesktopTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 28;
    static constexpr int kDefaultMaxLabelWidth = 200;
    static constexpr qint64 kFrameSaveDelayMs = 1000;
    static constexpr qint64 kMaximizedCheckDelayMs = 500;
    static constexpr qint64 kScrollDebounceMs = 50;
    static constexpr double kVisibleFraction = 0.75;

    DesktopTab(WindowContext& ctx, DesktopTabController* controller, DesktopTabOptions options = {}, QWidget* parent = nullptr);
    ~DesktopTab() override;

    // The observable label of a remote tab: the peer's alias (or id) with its host name, once.
    static std::shared_ptr<Observable<QString>> tablabelGetter(WindowContext& ctx, const QString& peerId);
    // Shows the view made by `builder` over the window at a global position (right and below
    // of it) for at most 300 seconds; returns the function that takes it away.
    static std::function<void()> showRightMenu(QWidget* anywhere, const std::function<QWidget*()>& builder, QPoint globalPos);

    bool isMainWindow() const;
    DesktopTabController* controller() const { return _controller; }
    ObservableList<QString>& invisibleTabKeys() { return _invisibleTabKeys; }
    WindowActionPanel* actionPanel() const { return _panel; }
    QWidget* bar() const { return _bar; }
    TabStripView* strip() const { return _strip; }
    // The page widgets as last handed to the page view.
    QList<QPointer<QWidget>> pageList() const { return _pages; }
    // The page widget shown now (none when no page).
    QWidget* currentPage() const;
    // The tab buttons in strip order.
    QList<DesktopTabButton*> tabButtons() const;
    DesktopTabButton* tabButton(const QString& key) const;

    // A tap on the drag area (icon or the free part of the strip).
    void onBarTap();
    // A window event as the window control reports it.
    void handleWindowEvent(WindowEvent event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildBar();
    void rebuildStrip();
    void rebuildPages();
    void showPage(int index);
    void scheduleFrameSave();
    void saveFrame();
    void checkMaximized();
    void updateVisibility();
    QColor borderColor() const;
    qint64 doubleClickTime();

    QPointer<WindowContext> _ctx;
    QPointer<DesktopTabController> _controller;
    DesktopTabOptions _options;
    ObservableList<QString> _invisibleTabKeys;
    QWidget* _bar = nullptr;
    QWidget* _barRow = nullptr;
    QWidget* _divider = nullptr;
    QLabel* _icon = nullptr;
    TabStripView* _strip = nullptr;
    WindowActionPanel* _panel = nullptr;
    QWidget* _pageView = nullptr;
    QStackedLayout* _stack = nullptr;
    QList<QPointer<QWidget>> _pages;
    QHash<QString, DesktopTabButton*> _buttons;
    QHash<QString, double> _fractions;
    std::optional<qint64> _lastTapMs;
    Clock::TimerId _frameSaveTimer = 0;
    std::optional<QPoint> _pressPos;
    bool _dragging = false;
};

// The tab strip: tabs in a row that scrolls horizontally (wheel, scroll-into-view).
class TabStripView : public QWidget {
    Q_OBJECT
public:
    explicit TabStripView(Clock* clock, QWidget* parent = nullptr);
    QWidget* content() const { return _content; }
    double offset() const { return _offset; }
    double maxOffset() const;
    void setOffset(double offset);
    void animateTo(double offset, int durationMs);
    // Scrolls so that item `index` of `count` equally wide items is wholly visible.
    void scrollToItem(int index, int durationMs);
    void relayoutContent();

Q_SIGNALS:
    void geometryChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Clock* _clock;
    QWidget* _content;
    double _offset = 0;
    Clock::TimerId _scrollDebounce = 0;
    double _pendingDelta = 0;
    int _targetItem = -1;  // the item last scrolled into view; none after the user scrolled
    QVariantAnimation* _animation = nullptr;
};

// One tab of the strip.
class DesktopTabButton : public QWidget {
    Q_OBJECT
public:
    struct Look {
        DesktopTabType type = DesktopTabType::main;
        int maxLabelWidth = DesktopTab::kDefaultMaxLabelWidth;
        std::optional<QColor> selectedBorderColor;
    };
    DesktopTabButton(const TabInfo& tab, std::shared_ptr<Observable<QString>> label, Look look,
                     const std::function<QWidget*(const QString&, QWidget*, QWidget*, TabThemeConf)>& tabBuilder,
                     QWidget* parent = nullptr);

    QString key() const { return _key; }
    int index() const { return _index; }
    bool isSelected() const { return _selected; }
    bool isHovered() const { return _hovered; }
    bool isClosable() const { return _closable; }
    bool closeIconShown() const;
    // Whether the divider after the tab is drawn, and in which colour.
    bool dividerShown() const { return _divider; }
    QColor dividerColor() const;
    QWidget* closeSlot() const { return _closeSlot; }
    QLabel* labelWidget() const { return _label; }
    // The label as drawn (translated, elided).
    QString shownLabel() const;

    void setIndex(int index) { _index = index; }
    void setSelected(bool selected, bool dividerShown);
    void setTab(const TabInfo& tab);
    std::function<void()> onClick;
    std::function<void()> onClose;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Reached with Tab: Space or Return selects the tab, Delete closes a closable one.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // A window rebuild (a language change) translates the label again.
    bool event(QEvent* event) override;

private:
    void refreshLook();
    QColor labelColor() const;
    // The tab framework's colours for this tab: the theme's, but the dark scheme's on the
    // connection manager's bar, which is dark in either theme.
    const TabbarTheme& colors() const;

    QString _key;
    int _index = 0;
    Look _look;
    bool _selected = false;
    bool _divider = true;
    bool _hovered = false;
    bool _closable = false;
    bool _pressed = false;
    bool _closeHovered = false;
    QIcon _selectedIcon, _unselectedIcon;
    std::shared_ptr<Observable<QString>> _labelText;
    QLabel* _iconLabel = nullptr;
    QLabel* _label = nullptr;
    QWidget* _closeSlot = nullptr;
};
