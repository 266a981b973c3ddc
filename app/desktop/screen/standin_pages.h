#pragma once
// Window contents used until the real pages of these windows are in place: the main window's
// page, the install page and the roots of the session sub-windows. Each shows what the window is
// for, with the window's theme.

#include <QJsonObject>
#include <QWidget>

class WindowContext;

// The main window's page.
QWidget* makeMainPageStandIn(WindowContext* ctx, QWidget* parent = nullptr);
// The install window's page.
QWidget* makeInstallPageStandIn(WindowContext* ctx, QWidget* parent = nullptr);
// A session sub-window's root: its kind and the peer of its creation parameters.
QWidget* makeSessionScreenStandIn(WindowContext* ctx, const QString& title, const QJsonObject& params,
                                  QWidget* parent = nullptr);
