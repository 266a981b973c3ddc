#pragma once
// The main window's Settings tab: a left column with the title and the list of the setting tabs
// present in this build, and beside it the selected tab's page. The page is drawn in its own dark
// scheme with the amber accent whatever the window theme is. While it exists it publishes its
// selected tab and its page controller in the window's instance registry.

#include "foundation/observable.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QStackedWidget>
class SettingsTabEntry;
class WindowContext;

enum class SettingsTabKey { general, safety, network, display, plugin, account, about };

// "General", "Security", "Network", "Display", "Plugin", "Account", "About".
QString settingsTabLabel(SettingsTabKey key);
// Every tab in display order.
const QList<SettingsTabKey>& allSettingsTabKeys();

// What decides which tabs a build shows.
struct SettingsBuildFlags {
    bool outgoingOnly = false;
    bool incomingOnly = false;
    bool disableSettings = false;
    bool disableAccount = false;
    bool pluginFeature = false;
    QString hideSecuritySettings;  // built-in option; "Y" hides the tab
    QString hideNetworkSettings;
};
QList<SettingsTabKey> settingsTabKeys(const SettingsBuildFlags& flags);
// The tabs of this window's build: asked of the core on first use, then fixed for the window.
const QList<SettingsTabKey>& settingsTabKeys(WindowContext& ctx);

// The right-hand pages: the index of the shown page and a jump to another (no animation).
class SettingsPageController : public QObject {
    Q_OBJECT
public:
    explicit SettingsPageController(QStackedWidget* pages) : _pages(pages) {}
    int page() const;
    void jumpToPage(int index);

Q_SIGNALS:
    void pageChanged(int index);

private:
    QPointer<QStackedWidget> _pages;
};

class DesktopSettingPage;

// The handles the page publishes in the window's instance registry while it exists; each gives
// null once the page is gone.
struct SettingPageTabKeyHandle {
    QPointer<DesktopSettingPage> page;
    Observable<SettingsTabKey>* selectedTab() const;
};
struct SettingPageControllerHandle {
    QPointer<SettingsPageController> controller;
};

class DesktopSettingPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTabKeyTag = QStringLiteral("settingPageTabKey");
    static inline const QString kControllerTag = QStringLiteral("settingPageController");

    explicit DesktopSettingPage(WindowContext& ctx, SettingsTabKey initialPage = SettingsTabKey::general,
                                QWidget* parent = nullptr);
    ~DesktopSettingPage() override;

    SettingsTabKey initialPage() const { return _initialPage; }
    const QList<SettingsTabKey>& tabKeys() const { return _tabKeys; }
    Observable<SettingsTabKey>& selectedTab() { return _selectedTab; }
    SettingsPageController& controller() { return *_controller; }
    // As a tap on the tab's list entry.
    void select(SettingsTabKey key);
    // Selects the tab `step` places before (negative) or after the selected one, when there is one.
    void selectNext(int step);
    // The page of a tab (null when the tab is not in this build).
    QWidget* page(SettingsTabKey key) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A window rebuild (a language change) shows the texts again in the language in force.
    bool event(QEvent* event) override;

private:
    QWidget* makePage(SettingsTabKey key);
    void showSelected();
    void rebuildCurrent();

    QPointer<WindowContext> _ctx;
    SettingsTabKey _initialPage;
    QList<SettingsTabKey> _tabKeys;
    Observable<SettingsTabKey> _selectedTab{SettingsTabKey::general};
    SettingsPageController* _controller = nullptr;
    QList<SettingsTabEntry*> _entries;
    QStackedWidget* _pages = nullptr;
};
