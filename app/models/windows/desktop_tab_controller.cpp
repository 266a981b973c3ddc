/*
 * Keeps a window's ordered list of tabs and which one is selected, and turns add, jump, remove,
 * drop and clear requests into updates of the shared `state`. Each selection change is written at
 * once. A short delay later, through the window's clock, the page controller and the strip's
 * scroll controller are moved to it. Removal methods take the tab out through `takeTab`, choose
 * the next selection and then emit `tabDisposed`. The scroll controller's item count is refreshed
 * after every change to the list.
 */
#include "models/windows/desktop_tab_controller.h"

#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "bridge/kestrine.h"

#include <QDebug>
#include <algorithm>

// Assumes every item is `contentWidth / itemCount` wide. Example: content 500, 5 items, viewport
// 250, offset 0, index 3: the item spans 300 to 400, its right edge is past 250, so the offset
// becomes 150, which lies within the clamp range 0 to 250. An out-of-range index or an empty strip
// returns the current offset unchanged.
double TabStripScrollController::offsetToShow(int index, int itemCount, double contentWidth, double viewportWidth,
                                              double currentOffset) {
    if (itemCount <= 0 || index < 0 || index >= itemCount) return currentOffset;
    const double extent = contentWidth / itemCount;
    const double left = extent * index;
    const double right = left + extent;
    double offset = currentOffset;
    if (left < offset) offset = left;
    else if (right > offset + viewportWidth) offset = right - viewportWidth;
    return std::clamp(offset, 0.0, std::max(0.0, contentWidth - viewportWidth));
}

DesktopTabController::DesktopTabController(DesktopTabType type, WindowContext* context, QObject* parent)
    : QObject(parent), tabType(type), _context(context), _clock(context ? context->clock() : Clock::system()) {}

DesktopTabController::~DesktopTabController() = default;

// Without a context this is false. An exception from the core is logged and also reads as false,
// so `jumpTo` then calls `onSelected` only when asked to.
bool DesktopTabController::incomingOrOutgoingOnly() const {
    if (!_context) return false;
    try {
        Kestrine& core = _context->core();
        return core.isIncomingOnly() || core.isOutgoingOnly();
    } catch (...) {
        qDebug().noquote() << "Failed to read build flags:" << currentExceptionText();
        return false;
    }
}

int DesktopTabController::indexOf(const QString& key) const {
    const auto& tabs = state().tabs;
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs[i].key == key) return i;
    return -1;
}

// A key that is already present is not added again; its existing tab is selected instead.
// Selecting here never forces `onSelected` unless the build is incoming- or outgoing-only, and a
// throw from `jumpTo` is logged.
void DesktopTabController::add(TabInfo tab) {
    int target = indexOf(tab.key);
    if (target < 0) {
        state.update([&tab](DesktopTabState& s) { s.tabs.append(std::move(tab)); });
        state().scrollController->setItemCount(length());
        target = length() - 1;
    }
    try {
        jumpTo(target, false);
    } catch (...) {
        qDebug().noquote() << "Failed to jumpTo: " + currentExceptionText();
    }
}

// Only negative indices are rejected. An index past the end is still stored as the selection, but
// `onSelected` is then skipped. Page and strip movement is deferred by `kSettleDelayMs`, and the
// QPointer drops the callback if the controller is gone by then.
bool DesktopTabController::jumpTo(int index, bool callOnSelected) {
    if (index < 0) return false;
    state.update([index](DesktopTabState& s) { s.selected = index; });
    QPointer<DesktopTabController> self(this);
    _clock->schedule(kSettleDelayMs, this, [self, index] {
        if (self) self->settle(index);
    });
    if (index < length() && onSelected && (callOnSelected || incomingOrOutgoingOnly())) {
        onSelected(state().tabs[index].key);
    }
    return true;
}

// Runs after the settle delay. The item count is refreshed because tabs may have changed during
// the delay. The strip scrolls only when a view is attached and the index still names an item.
void DesktopTabController::settle(int index) {
    const DesktopTabState& s = state();
    if (s.pageController->isAttached()) s.pageController->jumpToPage(index);
    s.scrollController->setItemCount(static_cast<int>(s.tabs.size()));
    if (s.scrollController->isAttached() && index < s.scrollController->itemCount()) s.scrollController->scrollToItem(index);
}

// Precondition: `index` is a valid position; `remove` and `drop` check it before calling.
QString DesktopTabController::takeTab(int index) {
    const QString key = state().tabs[index].key;
    state.update([index](DesktopTabState& st) { st.tabs.removeAt(index); });
    state().scrollController->setItemCount(length());
    return key;
}

void DesktopTabController::remove(int index) {
    const int n = length();
    if (index < 0 || index > n - 1) return;
    const int s = state().selected;
    int next;
    // Example: 4 tabs, selected 2. Removing tab 3 (the last one) or tab 0 (before the selection)
    // both select 1.
    if (index == n - 1) next = std::max(0, s - 1);
    else if (index < s) next = std::max(0, s - 1);
    else next = 0;
    const QString key = takeTab(index);
    jumpTo(next);
    if (onRemoved) onRemoved(index, key);
    Q_EMIT tabDisposed(key);
}

void DesktopTabController::closeBy(const std::optional<QString>& key) {
    if (key) {
        const int index = indexOf(*key);
        if (index >= 0) remove(index);
        return;
    }
    if (state().selected < length()) remove(state().selected);
}

void DesktopTabController::clear() {
    const QList<TabInfo> old = state().tabs;
    state.update([](DesktopTabState& s) { s.tabs.clear(); });
    for (const TabInfo& tab : old) Q_EMIT tabDisposed(tab.key);
}

// Unlike `remove`, this never calls `onRemoved`. Removing a tab after the selected one leaves the
// selection untouched.
void DesktopTabController::drop(int index) {
    const int n = length();
    if (index < 0 || index > n - 1) return;
    const int s = state().selected;
    const QString key = takeTab(index);
    // The pages follow the selected index: it moves with the tabs.
    if (index < s) jumpTo(s - 1, false);
    else if (index == s && length() > 0) jumpTo(index == n - 1 ? std::max(0, s - 1) : 0);
    Q_EMIT tabDisposed(key);
}

bool DesktopTabController::jumpToByKey(const QString& key) {
    const int index = indexOf(key);
    if (index < 0) return false;
    return jumpTo(index);
}

// Only tabs that report a display are compared. The first tab with both the key and the display is
// selected, so two tabs with the same key can be told apart by display.
bool DesktopTabController::jumpToByKeyAndDisplay(const QString& key, int display) {
    const auto& tabs = state().tabs;
    for (int i = 0; i < tabs.size(); ++i) {
        if (tabs[i].key != key) continue;
        if (tabs[i].currentDisplay && tabs[i].currentDisplay() == display) return jumpTo(i);
    }
    return false;
}
