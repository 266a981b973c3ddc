#pragma once
// The root of a port-forward sub-window: the window's rebuild point around the port-forward tab
// page made from the window's creation parameters.

#include "ui/widgets/refresh_wrapper.h"

#include <QJsonObject>

class PortForwardTabPage;
class WindowContext;

class DesktopPortForwardScreen : public RefreshWrapper {
    Q_OBJECT
public:
    DesktopPortForwardScreen(WindowContext& ctx, const QJsonObject& params, QWidget* parent = nullptr);

    PortForwardTabPage* tabPage() const;
};
