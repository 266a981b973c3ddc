#pragma once
// The connection-manager window's page. Without a client it shows a small title bar (logo,
// drag area, close) over "Waiting"; with clients, the tab bar of the server model's tab
// controller (one tab per client, no maximise button, labels at most 100 wide, the unread badge
// beside each label) over the client's card, with the side page (chat, or the file log of a
// file-transfer client) to the left when the window is wide.
//
// At creation it routes the window's unclaimed global events to its model bundle, registers the
// tab controller, marks the chat model as the connection manager's, reads the client list and
// takes over the window's close request: every connection is ended and the bundle closed before
// the window goes. The window closes when its last tab is removed.
//
// The side page always belongs to the selected client: whatever selects a tab (a click, a new
// client, a message) makes that client's chat thread and file log the shown ones. The chat page
// and the file log are made once and kept; a selection only switches between them. Each tab
// shows the client's connection id as its tooltip after a second of hovering; the client's name
// on it is plain text. When the application becomes active again the block flag is tested anew.

#include "foundation/observable.h"

#include <QPointer>
#include <QWidget>

class ChatPage;
class DesktopTab;
class FileTransferLogPage;
class QLabel;
class QStackedLayout;
class ServerModel;
class WindowContext;

class DesktopServerPage : public QWidget {
    Q_OBJECT
public:
    explicit DesktopServerPage(WindowContext* ctx, QWidget* parent = nullptr);
    ~DesktopServerPage() override;

    // The names on the tabs, in tab order.
    QStringList clientNames() const;
    bool showsWaiting() const;
    DesktopTab* tabView() const { return _tabView; }
    // The side page shown now (chat page or file log), or null.
    QWidget* sidePage() const;
    ChatPage* chatPage() const { return _chatPage; }
    FileTransferLogPage* fileLogPage() const { return _filePage; }
    QWidget* pageArea() const { return _area; }
    Observable<bool>& blockFlag() { return _block; }

    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ServerModel* model() const;
    QWidget* buildWaiting();
    QWidget* buildManager();
    void refreshSidePage();
    void followSelection();
    void attachTabTips();
    void layoutArea();
    void onApplicationResumed();

    QPointer<WindowContext> _ctx;
    Observable<bool> _block{false};
    QStackedLayout* _stack = nullptr;
    QWidget* _waiting = nullptr;
    QWidget* _manager = nullptr;
    DesktopTab* _tabView = nullptr;
    QWidget* _area = nullptr;
    QWidget* _pageView = nullptr;
    QWidget* _sideHolder = nullptr;
    QStackedLayout* _sideStack = nullptr;
    ChatPage* _chatPage = nullptr;
    FileTransferLogPage* _filePage = nullptr;
    QWidget* _chatSide = nullptr;
    QWidget* _fileSide = nullptr;
    bool _sideShown = false;
    QString _selectedKey;
};
