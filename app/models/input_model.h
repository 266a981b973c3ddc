#pragma once
// Keyboard, mouse and touch input of a session.

#include <QObject>
#include <QPointF>
#include <optional>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

class FFI;

class InputModel : public QObject {
    Q_OBJECT
public:
    explicit InputModel(QPointer<FFI> parent) : _parent(parent) {}
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool command = false;
    // Releases the held modifier flags.
    void resetModifiers() { shift = ctrl = alt = command = false; }
    // Re-reads the session's keyboard mode ("legacy" when the core has none).
    QCoro::Task<> updateKeyboardMode();
    QString keyboardMode = QStringLiteral("legacy");

    // Sends a pointer move to the remote position (x, y), without waiting for the core.
    void moveMouse(double x, double y);
    // Sends the pointer again at its last remote position (none before the first move).
    void refreshMousePos();
    std::optional<QPointF> lastMousePos;

    // The mobile peer's navigation keys (sent to the peer by the input subsystem; announced here).
    void onMobileBack() { Q_EMIT mobileAction(QStringLiteral("back")); }
    void onMobileHome() { Q_EMIT mobileAction(QStringLiteral("home")); }
    void onMobileApps() { Q_EMIT mobileAction(QStringLiteral("apps")); }

Q_SIGNALS:
    void changed();
    void mobileAction(const QString& which);

private:
    QPointer<FFI> _parent;
};
