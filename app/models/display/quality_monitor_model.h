#pragma once
// The connection's current figures for the quality monitor panel (speed, frame rate, delay,
// target bitrate, codec, chroma), as the core sends them in "update_quality_status", and whether
// the panel is shown.

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;

struct QualityMonitorData {
    std::optional<QString> speed;
    std::optional<QString> fps;
    std::optional<QString> delay;
    std::optional<QString> targetBitrate;
    std::optional<QString> codecFormat;
    std::optional<QString> chroma;

    // The panel's rows: label and value text, top to bottom.
    QList<std::pair<QString, QString>> rows() const;
};

class QualityMonitorModel : public QObject {
    Q_OBJECT
public:
    explicit QualityMonitorModel(QPointer<FFI> parent) : _parent(parent) {}

    bool show = false;
    QualityMonitorData data;

    // show := the session's "show-quality-monitor" toggle; announces only a change.
    QCoro::Task<> checkShowQualityMonitor(QUuid sessionId);
    // Takes the figures of an event; a missing key, a value that is not a text or an "fps" that
    // is not a JSON object stops the update there, unannounced.
    void updateQualityStatus(const QJsonObject& evt);

Q_SIGNALS:
    void changed();

private:
    QPointer<FFI> _parent;
};
