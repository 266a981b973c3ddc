#pragma once
// The file-transfer window: one tab per peer, each a file manager page. The screen is the window's
// root; its body, the tab page, owns the window's tab controller, adds a tab for every request
// (selecting the peer's tab when it has one), retitles the window after the selected peer, closes
// the window after its last tab, and asks before the close button ends several sessions.

#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class DesktopTab;
class DesktopTabController;
class WindowContext;
struct FileManagerPageParams;

class FileManagerTabPage : public QWidget {
    Q_OBJECT
public:
    // params: {"type": 2, "id", "password", "isSharedPassword", "forceRelay", "windowId"}.
    FileManagerTabPage(WindowContext& ctx, QJsonObject params, QWidget* parent = nullptr);
    ~FileManagerTabPage() override;

    DesktopTabController* controller() const { return _controller; }
    DesktopTab* tab() const { return _tab; }
    int windowId() const;

    // Adds the peer's tab, or selects it when the window has it already.
    void addTab(const FileManagerPageParams& params);
    // Asked when the window is to close: true lets it close.
    QCoro::Task<std::optional<bool>> handleWindowCloseButton();

private:
    QPointer<WindowContext> _ctx;
    QJsonObject _params;
    DesktopTabController* _controller = nullptr;
    DesktopTab* _tab = nullptr;
    QWidget* _root = nullptr;
};

class DesktopFileTransferScreen : public QWidget {
    Q_OBJECT
public:
    DesktopFileTransferScreen(WindowContext& ctx, QJsonObject params, QWidget* parent = nullptr);
    FileManagerTabPage* body() const { return _body; }

private:
    FileManagerTabPage* _body = nullptr;
};
