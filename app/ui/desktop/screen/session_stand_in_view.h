#pragma once
// A plain view of one remote-desktop session, used as the sub-window's root until the remote page
// is in place: it owns the session bundle, shows the peer's frames scaled to fit, shows the
// session's dialogs (login, waiting, elevation, message boxes) over itself, and passes the pointer
// position and typed text on. It is the window's one tab: closing that tab ends the session and
// closes the window.

#include "models/shared_states.h"

#include <QJsonObject>
#include <QWidget>
#include <memory>

class DesktopTabController;
class FFI;
class QLabel;
class WindowContext;

class SessionStandInView : public QWidget {
    Q_OBJECT
public:
    SessionStandInView(WindowContext& ctx, const QJsonObject& params, QWidget* parent = nullptr);
    ~SessionStandInView() override;

    FFI* ffi() const { return _ffi.get(); }
    QString peerId() const { return _peerId; }
    // The rectangle the frame is drawn in (empty before the first frame).
    QRectF imageRect() const;
    // Whether the session was ended from a dialog (its tab closed).
    bool sessionEnded() const { return _ended; }

Q_SIGNALS:
    void sessionClosed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onMessageBox(const QJsonObject& evt);
    void endSession();
    void setStatus(const QString& text);

    WindowContext& _ctx;
    QString _peerId;
    std::shared_ptr<FFI> _ffi;
    SharedStatesToken _states;
    QLabel* _status = nullptr;
    DesktopTabController* _tabs = nullptr;
    bool _ended = false;
};
