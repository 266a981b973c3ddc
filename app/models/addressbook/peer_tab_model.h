#pragma once
// The state of the main window's five peer-list tabs: which the build enables, which the user
// made visible, their order and the current tab, read once from local UI options when the model
// is built ("peer-tab-visible", "peer-tab-order", "peer-tab-index") and never written back.
// Tab 3 is the address-book tab, tab 4 the group tab.

#include <QList>
#include <QObject>
#include <array>

class WindowContext;

class PeerTabModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kTabCount = 5;

    // Without a context (or without a core) every stored value keeps its default.
    explicit PeerTabModel(WindowContext* ctx = nullptr);

    int currentTab() const { return _currentTab; }
    const std::array<bool, kTabCount>& tabEnabled() const { return _tabEnabled; }
    const std::array<bool, kTabCount>& isVisible() const { return _isVisible; }
    const QList<int>& tabOrder() const { return _tabOrder; }
    // Element i: visible and enabled.
    std::array<bool, kTabCount> isVisibleEnabled() const;
    // The tab order without the tabs that are hidden or disabled.
    QList<int> visibleEnabledOrderedIndexs() const;

    // Whether the left Shift key is held (the main window's key listener tells it).
    bool isShiftDown() const { return _shiftDown; }
    // Records the Shift state; listeners hear of it only when it changed while the peer list is
    // selecting several peers.
    void setShiftDown(bool down);
    bool multiSelection = false;

Q_SIGNALS:
    void changed();

private:
    std::array<bool, kTabCount> _tabEnabled{true, true, true, true, true};
    std::array<bool, kTabCount> _isVisible{true, true, true, true, true};
    QList<int> _tabOrder{0, 1, 2, 3, 4};
    int _currentTab = 0;
    bool _shiftDown = false;
};
