/*
 * Writes and strictly reads the JSON of window coordinate records. Every reader pulls its keys
 * through readNumber and readObject, which log the record kind and the key and return false. The
 * first bad key of a sub-record therefore ends that read with none. RemoteWindowCoords::fromJson
 * first checks that all four sub-objects exist, then reads them. parseRemoteWindowCoordsList
 * unpacks the outer list, whose items are JSON texts rather than objects.
 */
#include "models/display/remote_window_coords.h"

#include "models/display/cursor_model.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Reads a number; false (the record is refused) when the key is missing or not a number.
bool readNumber(const QJsonObject& o, const char* key, double& out, const char* record) {
    const QJsonValue v = o.value(QLatin1String(key));
    // isDouble holds for every JSON number in Qt, integers too, so "x": 3 reads as 3.0.
    if (!v.isDouble()) {
        qDebug().noquote() << QStringLiteral("Failed to read %1: \"%2\" is %3")
                                  .arg(QLatin1String(record), QLatin1String(key),
                                       v.isUndefined() ? QStringLiteral("missing") : QStringLiteral("not a number"));
        return false;
    }
    out = v.toDouble();
    return true;
}

bool readObject(const QJsonObject& o, const char* key, QJsonObject& out, const char* record) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isObject()) {
        qDebug().noquote() << QStringLiteral("Failed to read %1: \"%2\" is %3")
                                  .arg(QLatin1String(record), QLatin1String(key),
                                       v.isUndefined() ? QStringLiteral("missing") : QStringLiteral("not an object"));
        return false;
    }
    out = v.toObject();
    return true;
}

}  // namespace

CanvasCoords CanvasCoords::fromCanvasModel(const CanvasModel& m) {
    // Copies the model's fields as they are, with no unit conversion.
    return CanvasCoords{m.x, m.y, m.scale, m.scrollX, m.scrollY, m.scrollStyle, m.size};
}

OrderedJson CanvasCoords::toJson() const {
    return OrderedJson()
        .add(QStringLiteral("x"), x)
        .add(QStringLiteral("y"), y)
        .add(QStringLiteral("scale"), scale)
        .add(QStringLiteral("scrollX"), scrollX)
        .add(QStringLiteral("scrollY"), scrollY)
        .add(QStringLiteral("scrollStyle"), scrollStyleName(scrollStyle))
        .add(QStringLiteral("size"), OrderedJson().add(QStringLiteral("w"), size.width()).add(QStringLiteral("h"), size.height()));
}

std::optional<CanvasCoords> CanvasCoords::fromJson(const QJsonObject& json) {
    CanvasCoords c;
    QJsonObject size;
    double w = 0, h = 0;
    // The || chain short-circuits: only the first failing key is logged, and the keys after it are
    // not read.
    if (!readNumber(json, "x", c.x, "canvas coordinates") || !readNumber(json, "y", c.y, "canvas coordinates") ||
        !readNumber(json, "scale", c.scale, "canvas coordinates") ||
        !readNumber(json, "scrollX", c.scrollX, "canvas coordinates") ||
        !readNumber(json, "scrollY", c.scrollY, "canvas coordinates") ||
        !readObject(json, "size", size, "canvas coordinates") || !readNumber(size, "w", w, "canvas coordinates") ||
        !readNumber(size, "h", h, "canvas coordinates"))
        return std::nullopt;
    // The style is checked only after every number and the size have read, so a bad number is
    // reported first.
    const QJsonValue style = json.value(QLatin1String("scrollStyle"));
    if (!style.isString()) {
        qDebug().noquote() << "Failed to read canvas coordinates: \"scrollStyle\" is not a text";
        return std::nullopt;
    }
    // Only "scrollauto" names the scroll-auto style; every other text is the scroll-bar style.
    c.scrollStyle = style.toString() == QLatin1String("scrollauto") ? ScrollStyle::scrollauto : ScrollStyle::scrollbar;
    c.size = QSizeF(w, h);
    return c;
}

CursorCoords CursorCoords::fromCursorModel(const CursorModel& m) { return CursorCoords{QPointF(m.x, m.y)}; }

OrderedJson CursorCoords::toJson() const {
    return OrderedJson().add(QStringLiteral("offset_x"), offset.x()).add(QStringLiteral("offset_y"), offset.y());
}

std::optional<CursorCoords> CursorCoords::fromJson(const QJsonObject& json) {
    double x = 0, y = 0;
    if (!readNumber(json, "offset_x", x, "cursor coordinates") || !readNumber(json, "offset_y", y, "cursor coordinates"))
        return std::nullopt;
    return CursorCoords{QPointF(x, y)};
}

OrderedJson RemoteWindowCoords::rectToJson(const QRectF& r) {
    return OrderedJson()
        .add(QStringLiteral("l"), r.left())
        .add(QStringLiteral("t"), r.top())
        .add(QStringLiteral("w"), r.right() - r.left())
        .add(QStringLiteral("h"), r.bottom() - r.top());
}

std::optional<QRectF> RemoteWindowCoords::rectFromJson(const QJsonObject& json) {
    double l = 0, t = 0, w = 0, h = 0;
    if (!readNumber(json, "l", l, "a rectangle") || !readNumber(json, "t", t, "a rectangle") ||
        !readNumber(json, "w", w, "a rectangle") || !readNumber(json, "h", h, "a rectangle"))
        return std::nullopt;
    return QRectF(QPointF(l, t), QPointF(l + w, t + h));
}

OrderedJson RemoteWindowCoords::toOrderedJson() const {
    return OrderedJson()
        .add(QStringLiteral("canvas"), canvas.toJson())
        .add(QStringLiteral("cursor"), cursor.toJson())
        .add(QStringLiteral("windowRect"), rectToJson(windowRect))
        .add(QStringLiteral("remoteRect"), rectToJson(remoteRect));
}

// Goes through the ordered text and parses it back: the object holds the same keys and values, and
// the key order lives only in the text.
QJsonObject RemoteWindowCoords::toJson() const { return QJsonDocument::fromJson(toJsonText().toUtf8()).object(); }

std::optional<RemoteWindowCoords> RemoteWindowCoords::fromJson(const QJsonObject& json) {
    QJsonObject windowRect, canvas, cursor, remoteRect;
    if (!readObject(json, "windowRect", windowRect, "remote window coordinates") ||
        !readObject(json, "canvas", canvas, "remote window coordinates") ||
        !readObject(json, "cursor", cursor, "remote window coordinates") ||
        !readObject(json, "remoteRect", remoteRect, "remote window coordinates"))
        return std::nullopt;
    // relativeOffset is not read from the JSON; it stays at its default (0, 0) here.
    RemoteWindowCoords r;
    const auto wr = rectFromJson(windowRect);
    const auto c = CanvasCoords::fromJson(canvas);
    // The window rectangle and the canvas are both always read. The cursor is read only when both
    // succeeded, and the remote rectangle only when the cursor did. Later sub-records are thus not
    // logged after an earlier failure.
    const auto cu = wr && c ? CursorCoords::fromJson(cursor) : std::nullopt;
    const auto rr = cu ? rectFromJson(remoteRect) : std::nullopt;
    if (!wr || !c || !cu || !rr) return std::nullopt;
    r.windowRect = *wr;
    r.canvas = *c;
    r.cursor = *cu;
    r.remoteRect = *rr;
    return r;
}

QList<RemoteWindowCoords> parseRemoteWindowCoordsList(const QString& text) {
    QList<RemoteWindowCoords> list;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (!doc.isArray()) {
        // A nonzero error code means the text did not parse; zero means valid JSON of another kind
        // than a list.
        qDebug().noquote() << "Failed to read remote window coords:" << (error.error ? error.errorString() : QStringLiteral("not a list"));
        return list;
    }
    for (const QJsonValue& item : doc.array()) {
        // Each item is itself JSON text. A non-text item gives an empty string, which does not
        // parse as an object and is skipped with a log line.
        const QJsonDocument one = QJsonDocument::fromJson(item.toString().toUtf8());
        const auto coords = one.isObject() ? RemoteWindowCoords::fromJson(one.object()) : std::nullopt;
        if (!coords) {
            qDebug().noquote() << "Failed to read remote window coords: bad entry" << item.toString();
            continue;
        }
        list << *coords;
    }
    return list;
}
