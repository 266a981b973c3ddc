#pragma once
// The tab model of every window: the ordered tabs, the selected index, and the controller's
// add / jump / remove / close / clear operations with their selection rules. The tab bar view
// draws from `DesktopTabController::state` and attaches itself to the strip's scroll controller
// and the page controller. Tabs are keys and labels only: the interface maps each key to its
// page, and lets a page go when the controller reports its tab disposed.

#include "foundation/clock.h"
#include "foundation/observable.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class WindowContext;

enum class DesktopTabType { main, cm, remoteScreen, fileTransfer, portForward, install };

// Which pane of the file-transfer page has the mouse.
enum class MouseFocusScope { none, local, remote };

struct TabInfo {
    QString key;
    QString label;
    QIcon selectedIcon;    // shown before the label only when both icons are given
    QIcon unselectedIcon;
    bool closable = true;
    std::function<void()> onTabCloseButton;  // absent: the close button removes the tab
    std::function<void()> onTap;             // after the tab was selected by a click
    // A session tab's current display index (-1 while all displays are shown); absent for tabs
    // that show no display.
    std::function<int()> currentDisplay;

    bool hasIcons() const { return !selectedIcon.isNull() && !unselectedIcon.isNull(); }
};

// The strip's scroll position helper: knows the number of items and asks an attached view to
// scroll an item into view (300 ms, ease curve).
class TabStripScrollController : public QObject {
    Q_OBJECT
public:
    static constexpr int kScrollDurationMs = 300;

    int itemCount() const { return _itemCount; }
    void setItemCount(int count) { _itemCount = count; }
    void attach(QObject* view) { _view = view; }
    bool isAttached() const { return !_view.isNull(); }
    void scrollToItem(int index) { Q_EMIT scrollToItemRequested(index, kScrollDurationMs); }

    // The scroll offset that makes item `index` wholly visible while moving as little as
    // possible, with all items equally wide.
    static double offsetToShow(int index, int itemCount, double contentWidth, double viewportWidth, double currentOffset);

Q_SIGNALS:
    void scrollToItemRequested(int index, int durationMs);

private:
    int _itemCount = 0;
    QPointer<QObject> _view;
};

// The page view's controller: the shown page, changed without animation.
class TabPageController : public QObject {
    Q_OBJECT
public:
    int page() const { return _page; }
    void attach(QObject* view) { _view = view; }
    bool isAttached() const { return !_view.isNull(); }
    void jumpToPage(int page) {
        _page = page;
        Q_EMIT pageChanged(page);
    }
Q_SIGNALS:
    void pageChanged(int page);

private:
    int _page = 0;
    QPointer<QObject> _view;
};

struct DesktopTabState {
    QList<TabInfo> tabs;
    // May point past the end of `tabs` (after clear); readers check the bound.
    int selected = 0;
    std::shared_ptr<TabStripScrollController> scrollController = std::make_shared<TabStripScrollController>();
    std::shared_ptr<TabPageController> pageController = std::make_shared<TabPageController>();
};

class DesktopTabController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSettleDelayMs = 100;

    // With a context, build flags come from the window's core and timing from its clock.
    explicit DesktopTabController(DesktopTabType tabType, WindowContext* context = nullptr, QObject* parent = nullptr);
    ~DesktopTabController() override;

    Observable<DesktopTabState> state;
    const DesktopTabType tabType;
    std::function<void(int index, const QString& key)> onRemoved;
    std::function<void(const QString& key)> onSelected;

    void setClock(Clock* clock) { _clock = clock ? clock : Clock::system(); }

    void add(TabInfo tab);
    bool jumpTo(int index, bool callOnSelected = true);
    void remove(int index);
    void closeBy(const std::optional<QString>& key = std::nullopt);
    void clear();
    // Removes one tab the way `clear` removes all, without the removal callback (its owner saw
    // it go); the selected tab stays selected, or a neighbour is when it was the one dropped.
    void drop(int index);
    bool jumpToByKey(const QString& key);
    bool jumpToByKeyAndDisplay(const QString& key, int display);
    int length() const { return static_cast<int>(state().tabs.size()); }
    int indexOf(const QString& key) const;

Q_SIGNALS:
    // A tab left for good (removed or cleared): its page may go.
    void tabDisposed(const QString& key);

private:
    // Takes tab `index` out of the state (its key given back); the selection is the caller's.
    QString takeTab(int index);
    bool incomingOrOutgoingOnly() const;
    void settle(int index);

    QPointer<WindowContext> _context;
    Clock* _clock;
};
