/*
 * Turns the core's "update_quality_status" events into the panel's text figures, and reads whether
 * the panel is shown. updateQualityStatus reads the keys in a fixed order, from speed to chroma.
 * Each figure keeps its old value when the new text is empty. The first missing or non-text key
 * throws StopUpdate: the fields already taken stay changed, but changed() is not sent. rows()
 * formats whatever is stored, with a dash for each unknown figure.
 */
#include "models/display/quality_monitor_model.h"

#include "bridge/kestrine.h"
#include "foundation/checked_number.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/session/model.h"

#include <QDebug>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// Thrown to abandon an update part way; it is caught only in updateQualityStatus.
struct StopUpdate {};

QString textOf(const QJsonObject& evt, const char* key) {
    const QJsonValue v = evt.value(QLatin1String(key));
    if (!v.isString()) throw StopUpdate{};
    return v.toString();
}

// An empty text leaves the field as it was, so a figure once known is not blanked by an empty
// report.
void take(std::optional<QString>& field, const QString& value) {
    if (!value.isEmpty()) field = value;
}

// A figure as shown: whole numbers as integers, others (1e300 too) as decimals.
QString numberText(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        // 30.0 has an exact integer and prints as "30"; 29.5 has none and prints as "29.5".
        if (const std::optional<qint64> whole = checked::toInt<qint64>(d, checked::Rounding::Exact)) return QString::number(*whole);
        return QString::number(d);
    }
    if (v.isString()) return v.toString();
    // Any other value shows as "0", including a display index the object does not contain
    // (undefined).
    return QStringLiteral("0");
}

}  // namespace

QList<std::pair<QString, QString>> QualityMonitorData::rows() const {
    static const QRegularExpression zeros(QStringLiteral("^[0 ]*$"));
    QString delayText;
    // Delay is "-ms" while unknown, and "0ms" when fps is unknown or only zeros and spaces (e.g.
    // "0 0" for two idle displays); otherwise it is the delay text with "ms".
    if (!delay) delayText = QStringLiteral("-ms");
    else if (!fps || zeros.match(*fps).hasMatch()) delayText = QStringLiteral("0ms");
    else delayText = *delay + QStringLiteral("ms");
    const QString dash = QStringLiteral("-");
    return {{QStringLiteral("Speed"), speed.value_or(dash)},
            {QStringLiteral("FPS"), fps.value_or(dash)},
            {QStringLiteral("Delay"), delayText},
            {QStringLiteral("Target Bitrate"), targetBitrate.value_or(dash) + QStringLiteral("kb")},
            {QStringLiteral("Codec"), codecFormat.value_or(dash)},
            {QStringLiteral("Chroma"), chroma.value_or(dash)}};
}

QCoro::Task<> QualityMonitorModel::checkShowQualityMonitor(QUuid sessionId) {
    QPointer<QualityMonitorModel> self(this);
    if (!_parent) co_return;
    std::optional<bool> answer;
    try {
        // A failed read leaves answer empty, and that counts as off below.
        answer = co_await _parent->context().core().sessionGetToggleOption(sessionId, QStringLiteral("show-quality-monitor"));
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to read show-quality-monitor: ") + currentExceptionText();
    }
    // The model may be destroyed during the await; the guarded pointer is checked before any
    // member is touched.
    if (!self) co_return;
    const bool value = answer.value_or(false);
    if (value == show) co_return;
    show = value;
    Q_EMIT changed();
}

void QualityMonitorModel::updateQualityStatus(const QJsonObject& evt) {
    try {
        take(data.speed, textOf(evt, "speed"));
        const QString fpsText = textOf(evt, "fps");
        const QJsonDocument doc = QJsonDocument::fromJson(fpsText.toUtf8());
        if (!doc.isObject()) throw StopUpdate{};
        const QJsonObject fps = doc.object();
        if (!_parent) {
            data.fps.reset();
        } else {
            const PeerInfo& pi = _parent->ffiModel->pi;
            // Current display -1 shows one figure per display index, in order, space-separated;
            // e.g. {"0":30,"1":25} with two displays gives "30 25". An empty object keeps the old
            // figure.
            if (pi.currentDisplay == -1) {
                if (!fps.isEmpty()) {
                    QStringList parts;
                    for (int i = 0; i < pi.displays.size(); ++i) parts << numberText(fps.value(QString::number(i)));
                    data.fps = parts.join(QLatin1Char(' '));
                }
            } else {
                const QJsonValue v = fps.value(QString::number(pi.currentDisplay));
                // Only a key for the shown display replaces the figure; a report for other
                // displays leaves it unchanged.
                if (!v.isUndefined()) data.fps = numberText(v);
            }
        }
        take(data.delay, textOf(evt, "delay"));
        take(data.targetBitrate, textOf(evt, "target_bitrate"));
        take(data.codecFormat, textOf(evt, "codec_format"));
        take(data.chroma, textOf(evt, "chroma"));
        Q_EMIT changed();
    } catch (const StopUpdate&) {
    }
}
