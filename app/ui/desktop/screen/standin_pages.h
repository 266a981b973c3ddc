#pragma once
// The root of the session sub-windows until their screens are in place: it shows the window's
// kind and the peer, with the window's theme.

#include <QJsonObject>
#include <QWidget>

class WindowContext;

// A session sub-window's root: its kind and the peer of its creation parameters.
QWidget* makeSessionScreenStandIn(WindowContext* ctx, const QString& title, const QJsonObject& params,
                                  QWidget* parent = nullptr);
