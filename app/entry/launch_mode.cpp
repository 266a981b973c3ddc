/*
 * Turns the command-line arguments into a LaunchMode, and maps a mode to its desktop type. A first
 * argument of "multi_window" is parsed strictly, and any problem yields an Invalid mode with an
 * error text. "--cm" counts only as the first argument, while "--install" counts anywhere. All
 * other argument lists give Main.
 */
#include "entry/launch_mode.h"

#include <QJsonDocument>
#include <QJsonParseError>

std::optional<DesktopType> LaunchMode::desktopType() const {
    // Install and Invalid have no desktop type. A multi-window mode whose type is Main or Unknown
    // has none either.
    switch (kind) {
        case Kind::MultiWindow:
            switch (windowType) {
                case WindowType::RemoteDesktop: return DesktopType::remote;
                case WindowType::FileTransfer: return DesktopType::fileTransfer;
                case WindowType::PortForward: return DesktopType::portForward;
                default: return std::nullopt;
            }
        case Kind::ConnectionManager: return DesktopType::cm;
        case Kind::Main: return DesktopType::main;
        case Kind::Install:
        case Kind::Invalid: break;
    }
    return std::nullopt;
}

QString LaunchMode::appType() const { return appTypeOf(desktopType()); }

LaunchMode chooseLaunchMode(const QStringList& args) {
    LaunchMode mode;
    if (!args.isEmpty() && args.first() == QLatin1String("multi_window")) {
        // Kind is set to Invalid first, so every early return that carries an error leaves an
        // invalid mode.
        mode.kind = LaunchMode::Kind::Invalid;
        if (args.size() < 3) {
            mode.error = QStringLiteral("multi_window needs a window id and parameters");
            return mode;
        }
        bool ok = false;
        const int id = args.at(1).toInt(&ok);
        if (!ok) {
            mode.error = QStringLiteral("window id '%1' is not an integer").arg(args.at(1));
            return mode;
        }
        mode.windowId = id;
        QJsonObject params;
        // Empty parameter text gives an empty object rather than an error.
        if (!args.at(2).isEmpty()) {
            QJsonParseError err{};
            const auto doc = QJsonDocument::fromJson(args.at(2).toUtf8(), &err);
            if (err.error != QJsonParseError::NoError || !doc.isObject()) {
                mode.error = QStringLiteral("window parameters are not a JSON object: %1").arg(err.errorString());
                return mode;
            }
            params = doc.object();
        }
        int type = -1;
        if (params.contains(QLatin1String("type"))) {
            const auto v = params.value(QLatin1String("type"));
            // The type must be a JSON number with an integral value: 2.0 is accepted and 2.5 is
            // rejected.
            if (!v.isDouble() || v.toDouble() != static_cast<double>(v.toInt())) {
                mode.error = QStringLiteral("window type is not an integer");
                return mode;
            }
            type = v.toInt();
        }
        // Inserted after parsing, so it overrides any windowId given in the parameter text.
        params.insert(QStringLiteral("windowId"), id);
        mode.kind = LaunchMode::Kind::MultiWindow;
        mode.params = params;
        // Types 1 to 3 map through windowTypeFromIndex and 0 maps to Main. An absent type (-1) or
        // any other value gives Unknown, so {"type":5} gives Unknown.
        mode.windowType = (type >= 1 && type <= 3) ? windowTypeFromIndex(type)
                                                   : (type == 0 ? WindowType::Main : WindowType::Unknown);
        return mode;
    }
    // multi_window is checked first, so "multi_window 1 {} --install" never becomes an install.
    if (!args.isEmpty() && args.first() == QLatin1String("--cm")) {
        mode.kind = LaunchMode::Kind::ConnectionManager;
        return mode;
    }
    if (args.contains(QStringLiteral("--install"))) {
        mode.kind = LaunchMode::Kind::Install;
        return mode;
    }
    mode.kind = LaunchMode::Kind::Main;
    return mode;
}
