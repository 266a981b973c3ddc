#pragma once
// The main window's Settings tab in its least form: a left column with the title and the list
// of settings tabs, and beside it the selected tab's title. The settings themselves fill in the
// right-hand pages.

#include "foundation/observable.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QStackedLayout;
class WindowContext;

enum class SettingsTabKey { general, safety, network, display, plugin, account, about };

// "General", "Security", "Network", "Display", "Plugin", "Account", "About".
QString settingsTabLabel(SettingsTabKey key);
// Every tab in display order.
const QList<SettingsTabKey>& allSettingsTabKeys();

class DesktopSettingPage : public QWidget {
    Q_OBJECT
public:
    explicit DesktopSettingPage(SettingsTabKey initialPage = SettingsTabKey::general, QWidget* parent = nullptr);

    SettingsTabKey initialPage() const { return _initialPage; }
    Observable<SettingsTabKey>& selectedTab() { return _selectedTab; }
    void select(SettingsTabKey key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    SettingsTabKey _initialPage;
    Observable<SettingsTabKey> _selectedTab;
    QList<QWidget*> _entries;
    QStackedLayout* _pages = nullptr;
};
