#pragma once
// Window coordinate records: how one remote-desktop window maps its view to remote coordinates,
// exchanged between windows as JSON text ("remote_window_coords"). Written with the ordered
// writer (the key order is fixed); read strictly: a missing key or a value of the wrong kind
// refuses the record with a log line.

#include "foundation/ordered_json.h"
#include "models/display/canvas_model.h"

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

class CursorModel;

struct CanvasCoords {
    double x = 0;
    double y = 0;
    double scale = 1;
    double scrollX = 0;
    double scrollY = 0;
    ScrollStyle scrollStyle = ScrollStyle::scrollauto;
    QSizeF size{0, 0};

    static CanvasCoords fromCanvasModel(const CanvasModel& model);
    // {"x","y","scale","scrollX","scrollY","scrollStyle","size":{"w","h"}}
    OrderedJson toJson() const;
    static std::optional<CanvasCoords> fromJson(const QJsonObject& json);
};

struct CursorCoords {
    QPointF offset;

    static CursorCoords fromCursorModel(const CursorModel& model);
    // {"offset_x","offset_y"}
    OrderedJson toJson() const;
    static std::optional<CursorCoords> fromJson(const QJsonObject& json);
};

struct RemoteWindowCoords {
    QRectF windowRect;  // physical screen pixels
    CanvasCoords canvas;
    CursorCoords cursor;
    QRectF remoteRect;
    QPointF relativeOffset;  // filled by the reader; never written

    // {"canvas","cursor","windowRect","remoteRect"}
    OrderedJson toOrderedJson() const;
    QString toJsonText() const { return toOrderedJson().text(); }
    QJsonObject toJson() const;
    // None, with a log line, for a missing key or a value of the wrong kind.
    static std::optional<RemoteWindowCoords> fromJson(const QJsonObject& json);

    // {"l","t","w","h"}
    static OrderedJson rectToJson(const QRectF& rect);
    static std::optional<QRectF> rectFromJson(const QJsonObject& json);
};

// The main window's answer to "remote_window_coords": a JSON list of texts, each the JSON of one
// window's coordinates. Entries that do not read are skipped (logged); a text that is not a list
// gives an empty list (logged).
QList<RemoteWindowCoords> parseRemoteWindowCoordsList(const QString& text);
