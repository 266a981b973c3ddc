/*
 * Roots the port-forward window in a RefreshWrapper whose factory holds a copy of the creation
 * parameters and makes the PortForwardTabPage; tabPage() casts the content back, giving null
 * otherwise.
 */
#include "ui/portforward/desktop_port_forward_screen.h"

#include "ui/portforward/port_forward_tab_page.h"

DesktopPortForwardScreen::DesktopPortForwardScreen(WindowContext& ctx, const QJsonObject& params, QWidget* parent)
    : RefreshWrapper(&ctx, [&ctx, params](RefreshWrapper* wrapper) -> QWidget* {
          return new PortForwardTabPage(ctx, params, wrapper);
      }, parent) {
    setObjectName(QStringLiteral("desktopPortForwardScreen"));
}

PortForwardTabPage* DesktopPortForwardScreen::tabPage() const { return qobject_cast<PortForwardTabPage*>(content()); }
