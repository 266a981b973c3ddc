#pragma once
// A plain view of one remote-desktop session, used as the sub-window's root until the remote page
// is in place: it owns the session bundle, shows the peer's frames scaled to fit, shows the
// session's dialogs (login, waiting, elevation, message boxes) over itself, and passes the pointer
// (through the raw input regions) and the keyboard (through the key adapter) to the session's input
// model. It is the window's one tab: closing that tab ends the session and closes the window.

#include "models/shared_states.h"
#include "ui/qt_platform/qt_key_adapter.h"

#include <QJsonObject>
#include <QWidget>
#include <memory>

class DesktopTabController;
class FFI;
class QLabel;
class RawTouchGestureDetectorRegion;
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
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    qint64 shownTextureId() const;
    QSize pictureSize() const;
    void onMessageBox(const QJsonObject& evt);
    void endSession();
    void setStatus(const QString& text);
    // Tells the session's input model where the frame is drawn and at which scale.
    void updateInputGeometry();

    WindowContext& _ctx;
    QString _peerId;
    std::shared_ptr<FFI> _ffi;
    SharedStatesToken _states;
    QLabel* _status = nullptr;
    RawTouchGestureDetectorRegion* _inputRegion = nullptr;
    QtKeyAdapter _keys;
    DesktopTabController* _tabs = nullptr;
    bool _ended = false;
    QSize _textureFrameSize;  // of the last texture frame painted
};
