#pragma once
// The main window's page: its tab controller (registered in the window's instance registry),
// the tab view with a Home tab that always exists and a Settings tab added on demand, the
// settings button as the bar's tail, the block flag over the pages, and the resize edges.

#include "foundation/observable.h"
#include "ui/settings/desktop_setting_page.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class ActionIcon;
class DesktopTab;
class DesktopTabController;
class DragToResizeArea;
class WindowContext;

class DesktopTabPage : public QWidget {
    Q_OBJECT
public:
    // Makes the Home tab's page (the start-up code passes the real home page).
    using PageFactory = std::function<QWidget*(WindowContext& ctx)>;

    static inline const QString kHomeKey = QStringLiteral("Home");
    static inline const QString kSettingsKey = QStringLiteral("Settings");
    static constexpr unsigned kPageBackground = 0xFF151820;

    explicit DesktopTabPage(WindowContext& ctx, PageFactory homePage = {}, QWidget* parent = nullptr);
    ~DesktopTabPage() override;

    // Opens (or selects) the Settings tab of the window's registered controller.
    static void onAddSetting(WindowContext& ctx, SettingsTabKey initialPage = SettingsTabKey::general);

    DesktopTabController* controller() const { return _controller; }
    Observable<bool>& blockFlag() { return _block; }
    DesktopTab* tabView() const { return _tab; }
    ActionIcon* settingsButton() const { return _settingsButton; }
    DragToResizeArea* resizeArea() const { return _resizeArea; }

    // Refreshes what the core decides on every build (settings button presence).
    void refresh();
    // The application came back to the foreground: run the blocking test once.
    void onApplicationResumed();

private:
    QPointer<WindowContext> _ctx;
    QPointer<DesktopTabController> _controller;
    Observable<bool> _block{false};
    DesktopTab* _tab = nullptr;
    ActionIcon* _settingsButton = nullptr;
    DragToResizeArea* _resizeArea = nullptr;
    QWidget* _root = nullptr;
};

// The Home tab's page until the home page is given: the logo and the application's name.
QWidget* makeHomePlaceholderPage(WindowContext& ctx);
