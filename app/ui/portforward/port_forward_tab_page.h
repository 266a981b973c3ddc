#pragma once
// The body of the port-forward window: its tab controller (the window's one, registered in its
// context), one PortForwardPage per peer, the tab bar with the "New Connection" button, and the
// window methods of other windows ("new_port_forward" adds a tab for a peer not yet shown).
// Closing the last tab closes the window; the window's Close button removes every tab without
// asking and lets the window close.

#include "models/windows/desktop_tab_controller.h"
#include "ui/portforward/port_forward_page.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class DesktopTab;
class DragToResizeArea;
class WindowContext;

class PortForwardTabPage : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned kSelectedBorderColor = 0xFF0071FF;

    // `params` are the window's creation parameters ("id", "password", "isRDP", ...).
    PortForwardTabPage(WindowContext& ctx, const QJsonObject& params, QWidget* parent = nullptr);
    ~PortForwardTabPage() override;

    DesktopTabController* controller() const { return _controller; }
    DesktopTab* tabView() const { return _tab; }
    bool isRDP() const { return _isRDP; }
    // The page of a peer's tab, or null.
    PortForwardPage* page(const QString& peerId) const;

    // Adds the tab of a peer with a new page; a peer that has a tab keeps it (logged).
    void addTab(const PortForwardPageArgs& args);

private:
    void applyTheme();

    QPointer<WindowContext> _ctx;
    bool _isRDP = false;
    QPointer<DesktopTabController> _controller;
    DesktopTab* _tab = nullptr;
    QWidget* _frame = nullptr;
    QWidget* _root = nullptr;
};
