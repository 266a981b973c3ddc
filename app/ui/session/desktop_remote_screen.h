#pragma once
// The root of a remote-desktop window: one tab per peer, each showing a RemotePage that owns its
// session. ConnectionTabPage holds the window's tab controller (registered in the window), adds
// the first tab from the window's parameters, answers the other windows' method calls through
// the remote-desktop handler (new tab, selection, lists, hand-over data, coordinates), labels
// each tab with the connection's security icon, offers the tab menu on a right-click, closes the
// window after its last tab (up to 20 tries, 100 ms apart, until it is hidden) and asks before
// the close button ends several sessions.

#include "ui/windows/window_method_handlers.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class DesktopTab;
class MenuEntryBase;
class DesktopTabController;
class RemotePage;
class WindowContext;

class ConnectionTabPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCloseLoopAttempts = 20;
    static constexpr qint64 kCloseLoopPauseMs = 100;
    static constexpr unsigned kSelectedBorderColor = 0xFF0071FF;

    ConnectionTabPage(WindowContext& ctx, const QJsonObject& params, QWidget* parent = nullptr);
    ~ConnectionTabPage() override;

    int windowId() const { return _windowId; }
    DesktopTabController* controller() const { return _controller; }
    DesktopTab* tabView() const { return _tab; }
    // The page of a peer's tab (none when the peer has no tab).
    RemotePage* page(const QString& peerId) const;

    // Adds a tab for the request; a peer that has a tab already only gets its tab selected, and no
    // page is built for it, so its session's states stay as they are.
    void addTab(const SessionTabRequest& request);
    // The text form of a peer's hand-over data; with `close` the tab closes without ending its core
    // session. Throws when the peer has no tab or its session is not there yet.
    QString cachedSessionData(const QString& peerId, bool close);

    // The tab menu's entries of a peer's tab, in menu order (none without a session): the toolbar's
    // show switch, "Move tab to new window" (more than one tab), "Restart remote device" (restart
    // allowed, a Linux, Windows or Mac OS peer), "Insert Lock" and Ctrl + Alt + Del (keyboard
    // allowed and not view-only; the latter for Linux peers or with Secure Attention enabled), a
    // divider, "Copy Fingerprint" and "Close". `dismissMenu` closes the menu they are shown in.
    QList<std::shared_ptr<MenuEntryBase>> tabMenuEntries(const QString& key, QWidget* anchor, std::function<void()> dismissMenu);

    // The two connection texts of a tab label's tooltip.
    static QString connectionText(const QString& secure, const QString& direct);
    // A fingerprint as the tooltip shows it: "N/A" when empty, a line break in place of the 40th
    // character of a longer one.
    static QString fingerprintText(const QString& fingerprint);

private:
    void onSelected(const QString& key);
    void onRemoved(const QString& key);
    QWidget* buildTabLabel(const QString& key, QWidget* icon, QWidget* label);
    void showTabMenu(const QString& key, QWidget* anchor, QPoint localPos);

    QPointer<WindowContext> _ctx;
    int _windowId = 0;
    DesktopTabController* _controller = nullptr;
    DesktopTab* _tab = nullptr;
    QWidget* _root = nullptr;
};

class DesktopRemoteScreen : public QWidget {
    Q_OBJECT
public:
    DesktopRemoteScreen(WindowContext& ctx, const QJsonObject& params, QWidget* parent = nullptr);
    ConnectionTabPage* tabPage() const { return _page; }

private:
    ConnectionTabPage* _page = nullptr;
};
