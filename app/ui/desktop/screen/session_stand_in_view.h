#pragma once
// A plain view of one remote-desktop session, used as the sub-window's root until the remote page
// is in place: it owns the session bundle, shows the peer's frames scaled to fit, asks for the
// peer's password when the peer wants one, and passes the pointer position and typed text on.

#include "models/shared_states.h"

#include <QJsonObject>
#include <QWidget>
#include <memory>

class FFI;
class QLabel;
class QLineEdit;
class QPushButton;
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    qint64 shownTextureId() const;
    QSize pictureSize() const;
    void onMessageBox(const QJsonObject& evt);
    void submitPassword();
    void setStatus(const QString& text);

    WindowContext& _ctx;
    QString _peerId;
    std::shared_ptr<FFI> _ffi;
    SharedStatesToken _states;
    QLabel* _status = nullptr;
    QWidget* _passwordRow = nullptr;
    QLineEdit* _password = nullptr;
    QSize _textureFrameSize;  // of the last texture frame painted
};
