#pragma once
// Which window an instance's entry starts, chosen from its argument list.

#include "foundation/consts.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

struct LaunchMode {
    enum class Kind {
        MultiWindow,        // a sub-window (its type may still be Unknown: then nothing starts)
        ConnectionManager,  // "--cm" first
        Install,            // "--install" anywhere
        Main,               // anything else
        Invalid,            // malformed sub-window arguments: nothing starts
    };
    Kind kind = Kind::Main;
    std::optional<int> windowId;
    WindowType windowType = WindowType::Unknown;
    QJsonObject params;  // sub-window creation parameters, with "windowId" set
    QString error;       // why the arguments were refused (Kind::Invalid)

    // The sub-window's role and application type; none for an unknown type.
    std::optional<DesktopType> desktopType() const;
    QString appType() const;
};

LaunchMode chooseLaunchMode(const QStringList& args);
