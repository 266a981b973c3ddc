#pragma once
// The pages of a tab controller's tabs, by tab key. The tab model knows keys and labels only;
// this map, a child of the controller, holds the widget of each tab and lets it go when the
// controller disposes the tab. Tabs that a model adds by itself (the incoming clients) get their
// page from the builder the first time the view asks for it.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class DesktopTabController;
struct TabInfo;

class TabPages : public QObject {
    Q_OBJECT
public:
    // The map of a controller, made with it on first use.
    static TabPages& of(DesktopTabController& controller);

    // Adds the tab with its page. When the controller has the key already, the tab only gets
    // selected and a page other than the one it shows is let go.
    static void add(DesktopTabController& controller, TabInfo tab, QWidget* page);

    // The page of a tab: the one given, else the builder's (kept), else null.
    QWidget* page(const QString& key);
    void setPage(const QString& key, QWidget* page);

    // Makes the page of a tab that was added without one.
    std::function<QWidget*(const QString& key)> builder;

private:
    explicit TabPages(DesktopTabController& controller);
    void dispose(const QString& key);

    QHash<QString, QPointer<QWidget>> _pages;
};
