#pragma once
// The main window's Home tab in its receive-only layout: this computer's ID, the block that sets
// the permanent password, the waiting status, three feature cards, the instruction box and the
// settings link. Its texts are fixed Portuguese ones; only "Settings", "Copied" and the texts of
// the set-password dialog are translated.
//
// Beside the screen the page keeps the main window's background duties while it lives: the 1 s
// refresh of the ID, the service error and the stopped-service flag (published in the window's
// registry under "stop-service" for the settings page), the one-time update-link read, the main
// window's method handler with the active-window listener that ends the program, and the link
// subscription.

#include "foundation/observable.h"
#include "ui/home/set_password_dialog.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ClockTimer;
class QLabel;
class QLineEdit;
class QPushButton;
class ServerModel;
class WindowContext;

// The registry tag of the stopped-service flag.
inline constexpr const char* kStopServiceTag = "stop-service";

// What the page starts at construction on behalf of the link layer, per window
// (HomePageHooks::of(ctx), set before the page is built). An empty hook is skipped.
struct HomePageHooks {
    // Subscribes to incoming app links; the returned function cancels the subscription.
    std::function<std::function<void()>(WindowContext&)> listenUniLinks;

    // The hooks of a window (kept in its registry).
    static HomePageHooks& of(WindowContext& ctx);
};

class DesktopHomePage : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kRefreshMs = 1000;
    static constexpr qint64 kUpdateLinkDelayMs = 1000;
    static constexpr int kLeftPanelWidth = 230;

    explicit DesktopHomePage(WindowContext& ctx, QWidget* parent = nullptr);
    ~DesktopHomePage() override;

    // Opens the Settings tab on its General page (the window's tab page sets it).
    std::function<void()> onOpenSettings;

    QString updateLink() const { return _updateLink; }
    QString serviceError() const { return _serviceError; }
    Observable<bool>* stopServiceFlag() const { return _stopService; }

    // The ID as the block shows it, and the copy action of its icon.
    QString shownId() const;
    void copyId();
    // The completion action of the password block: approve mode to its default, both passwords,
    // then the password model re-read.
    QCoro::Task<> afterPasswordSet();

    // One run of the refresh tick.
    QCoro::Task<> refresh();

    // The widget whose size an incoming-only build measures for the window size (none in this
    // layout, so the window keeps its start size).
    QPointer<QWidget> measuringWidget;

Q_SIGNALS:
    // The page's state changed (service error, stopped flag, update link).
    void rebuilt();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildLeftPanel();
    QWidget* buildRightArea();
    void refreshIdBlock();
    QCoro::Task<> readUpdateLink();
    void updateWindowSize();

    QPointer<WindowContext> _ctx;
    QPointer<ServerModel> _server;
    QString _updateLink;
    QString _serviceError;
    QPointer<Observable<bool>> _stopService;
    ClockTimer* _refreshTimer = nullptr;
    ClockTimer* _updateLinkTimer = nullptr;
    QLabel* _idValue = nullptr;
    std::function<void()> _cancelLinks;
    bool _shownOnce = false;
    bool _incomingOnly = false;
};
