/*
 * Maps tab keys to page widgets in one TabPages per DesktopTabController, kept as its direct
 * child. Pages come from add, setPage or the builder in page(), and tabDisposed drops and deletes
 * them.
 */
#include "ui/windows/tab_pages.h"

#include "models/windows/desktop_tab_controller.h"

TabPages::TabPages(DesktopTabController& controller) : QObject(&controller) {
    setObjectName(QStringLiteral("tabPages"));
    connect(&controller, &DesktopTabController::tabDisposed, this, &TabPages::dispose);
}

TabPages& TabPages::of(DesktopTabController& controller) {
    // Only direct children are searched, so each controller gets one map, owned by the controller
    // as its QObject parent.
    if (auto* pages = controller.findChild<TabPages*>(QString(), Qt::FindDirectChildrenOnly)) return *pages;
    return *new TabPages(controller);
}

void TabPages::add(DesktopTabController& controller, TabInfo tab, QWidget* page) {
    TabPages& pages = of(controller);
    const QString key = tab.key;
    if (controller.indexOf(key) >= 0) {
        // When the key already exists, the stored page stays, a different page passed in is
        // deleted later, and controller.add still runs.
        if (page && page != pages._pages.value(key)) page->deleteLater();
    } else if (page) {
        pages._pages.insert(key, page);
    }
    controller.add(std::move(tab));
}

QWidget* TabPages::page(const QString& key) {
    auto it = _pages.find(key);
    if (it != _pages.end() && *it) return *it;
    auto* controller = static_cast<DesktopTabController*>(parent());
    if (!builder || controller->indexOf(key) < 0) return nullptr;
    QWidget* built = builder(key);
    if (built) _pages.insert(key, built);
    return built;
}

void TabPages::setPage(const QString& key, QWidget* page) { _pages.insert(key, page); }

void TabPages::dispose(const QString& key) {
    QPointer<QWidget> page = _pages.take(key);
    if (page) page->deleteLater();
}
