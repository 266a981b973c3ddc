#pragma once
// Positions of the windows that float over a remote page (the chat window, the mobile action
// bar), kept as local UI options of the core. A position is stored as "x,y" in the shortest
// round-trip form with ".0" for whole numbers ("120.0,45.5"), half a second after the last
// change of a burst. One `DraggablePositions` per remote-desktop window, in its registry.

#include "foundation/clock.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <optional>

class WindowContext;

class DraggableKeyPosition : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kStoreDebounceMs = 500;
    // The position of a window that was never placed.
    static constexpr QPointF kInvalid{-999999.0, -999999.0};

    DraggableKeyPosition(WindowContext& ctx, QString key, QObject* parent = nullptr);

    const QString& key() const { return _key; }
    QPointF pos() const { return _pos; }

    // Reads the stored position (a missing or malformed one is the invalid position) and arms the
    // debounced store.
    void load();
    // Takes the position; it is stored once no other update followed for half a second.
    void update(QPointF offset);
    bool isInvalid() const { return _pos == kInvalid; }
    // Keeps a box of width × scale by height × scale at the position inside a view of `view`
    // (28 pixels clear of the bottom, never left of or above 0).
    void tryAdjust(double width, double height, double scale, QSizeF view);

    // The position a stored text stands for; none for a malformed text (`why` tells the cause).
    static std::optional<QPointF> parse(const QString& text, QString* why = nullptr);
    static QString format(QPointF pos);

Q_SIGNALS:
    void changed();

private:
    QPointF _loadPosition(const QString& key);
    void _triggerStore();
    void _store();

    QPointer<WindowContext> _ctx;
    QString _key;
    QPointF _pos = kInvalid;
    int _storeCounter = 0;
    bool _loaded = false;
    ClockTimer _debouncerStore;
};

class DraggablePositions : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChatKey = "draggablePositionChat";
    static constexpr const char* kMobileKey = "draggablePositionMobile";
    static constexpr const char* kRegistryTag = "draggablePositions";

    explicit DraggablePositions(WindowContext& ctx, QObject* parent = nullptr);

    DraggableKeyPosition chat;
    DraggableKeyPosition mobileActions;

    // The chat position, then the mobile action bar's.
    void load();

    // The window's positions, made and loaded on first use (a remote-desktop window does this
    // before its screen is built).
    static DraggablePositions& of(WindowContext& ctx);
};
