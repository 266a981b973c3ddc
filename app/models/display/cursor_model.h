#pragma once
// The remote cursor of a session: the cursor images the peer sent (two caches by cursor id),
// which one is current with its hotspot, where the remote cursor is, the display origin of the
// session's coordinates, and the short protection after the peer moved its own pointer.
// CursorData is one cursor image ready for the system pointer; buildCursorOfCache scales it,
// names the variant by a key and registers each key once with the system-cursor facility.

#include "models/display/remote_window_coords.h"
#include "models/input/touch_cursor.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class SystemCursors;

// A cursor image as the peer sends it ("cursor_data"), checked: the id, the hotspot, the size and
// width x height x 4 bytes of red, green, blue, alpha pixels.
struct CursorImage {
    QString id;
    double hotx = 0;
    double hoty = 0;
    int width = 0;
    int height = 0;
    QByteArray rgba;

    // Larger than any pointer a desktop shows; refused before anything is allocated.
    static constexpr int kMaxSide = 512;
};

// Reads a "cursor_data" event. "hotx", "hoty", "width", "height" are decimal texts (numbers are
// taken too); "colors" is a JSON array of integers as text, each kept to its low 8 bits. None,
// with the reason in `error`, for a missing or bad number, a size of 0 or beyond kMaxSide, or a
// colour count other than width x height x 4.
std::optional<CursorImage> readCursorImage(const QJsonObject& evt, QString* error = nullptr);

struct CursorData {
    QString peerId;
    QString id;
    QImage image;  // full size, RGBA
    double scale = 1;
    QByteArray data;  // at `scale`, B G R A
    double hotxOrigin = 0;
    double hotyOrigin = 0;
    double hotx = 0;
    double hoty = 0;
    int width = 0;
    int height = 0;

    // Builds the data at scale 1 from a checked image.
    static CursorData fromImage(const QString& peerId, const QString& id, const QImage& rgbaImage, double hotx,
                                double hoty);
    // Brings the cursor to `scale` and answers its key "peer_id_W_H".
    QString updateGetKey(double scale);
    // The scale applied: never below 12 pixels wide unless exactly 1; pixels are resized only
    // when the scale's key value changes.
    double checkUpdateScale(double scale);
    static qint64 doubleToInt(double value);
    int scaledWidth() const { return int(width * scale); }
    int scaledHeight() const { return int(height * scale); }
};

// What a view shows as the pointer: the registered cursor of `key`, or (empty key) whatever lies
// beneath.
struct CursorRef {
    QString key;
    bool defers() const { return key.isEmpty(); }
};

class CursorModel : public QObject {
    Q_OBJECT
public:
    explicit CursorModel(QPointer<FFI> parent);

    std::optional<QImage> image;
    struct CachedImage {
        QImage image;
        double hotx = 0;
        double hoty = 0;
    };
    QHash<QString, CachedImage> imageCache;
    std::shared_ptr<CursorData> cursorData;
    QHash<QString, std::shared_ptr<CursorData>> dataCache;
    QSet<QString> cachedKeys;
    double x = -10000;
    double y = -10000;
    QString id = QStringLiteral("-1");
    double hotx = 0;
    double hoty = 0;
    double displayOriginX = 0;
    double displayOriginY = 0;
    std::optional<qint64> connStart;  // clock ms of the session's first position
    std::optional<QRectF> currentFrame;
    QList<RemoteWindowCoords> remoteWindowCoords;
    bool gotMouseControl = true;
    qint64 lastPeerMouse;
    QString peerId;
    std::optional<QRectF> blockRect;
    bool blocked = false;
    double keyboardAdjustY = 0;

    // The system-cursor facility (the window host's unless a test sets another).
    SystemCursors* systemCursors = nullptr;
    SystemCursors& cursors();

    QCoro::Task<> updateCursorData(QJsonObject evt);
    void updateCursorId();
    QCoro::Task<> updateCursorPosition(QJsonObject evt, QString peerId);
    bool isConnIn2Secs();
    bool isPeerControlProtected() const;
    void updateDisplayOrigin(double x, double y, bool updateCursorPos = true);
    QPointF offset() const { return QPointF(x, y); }
    double scale() const;
    double devicePixelRatio() const;
    void moveLocal(double x, double y, double adjust = 0);
    bool move(double x, double y);
    bool shouldBlock(double x, double y) const;
    bool isInCurrentWindow(double x, double y) const;
    QRectF getVisibleRect() const;

    // ---- local movement for touch input
    // One-finger pan step: over another remote-desktop window the pointer goes to that window's
    // remote point; otherwise the cursor moves by delta / scale and the move is sent.
    void _handleTouchMode(QPointF delta, QPointF position);
    // On the next turn: the other windows' records and this window's frame, for a pan that
    // crosses windows. A reading that lands after clearRemoteWindowCoords is dropped.
    void trySetRemoteWindowCoords();
    void clearRemoteWindowCoords();
    // The height of the view hidden by a soft keyboard (none on a desktop unless a view sets
    // `viewBottomInset`), and the shift that keeps the touched point visible above it.
    double keyboardHeight() const { return viewBottomInset ? viewBottomInset() : 0; }
    double adjustForKeyboard() const;
    std::function<double()> viewBottomInset;
    // What the touch gesture region drives.
    TouchCursor& touchCursor();
    void addKey(const QString& key) { cachedKeys.insert(key); }
    void disposeImages();
    void clear();

Q_SIGNALS:
    void changed();

private:
    bool updateCurData();
    qint64 nowMs() const;
    QCoro::Task<> fillRemoteWindowCoords(quint64 generation);
    QPointer<FFI> _parent;
    std::unique_ptr<TouchCursor> _touchCursor;
    quint64 _remoteCoordsGeneration = 0;
};

// The pointer for a cursor at a scale: registers the scaled picture under its key once per
// cursor model; a cursor model without data defers to what lies beneath.
CursorRef buildCursorOfCache(CursorModel& model, double scale, CursorData* cursorData);

// The built-in pointers: shown while the peer sent no cursor ("-1", hotspot in the centre) and
// while input is not allowed ("-2", hotspot at the top left). Made on first use.
struct PredefinedCursor {
    QString id;
    QImage pixels;  // RGBA
    std::optional<CursorData> cursorData;
};
const PredefinedCursor& preDefaultCursor();
const PredefinedCursor& preForbiddenCursor();
