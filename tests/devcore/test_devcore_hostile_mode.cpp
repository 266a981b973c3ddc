// The hostile mode of the development core: in rounds, every open session stream and every
// global stream gets what an attacker would send (names with tags, numbers past every range, a
// listing that answers the other side's read, oversized lists); a configuration without the
// mode stops the rounds.
#include "raw_core.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

using rawcore::RawCore;
using rawcore::Value;

namespace {

const QUuid kSession = QUuid::fromString(QStringLiteral("6ba7b810-9dad-41d1-80b4-00c04fd430c8"));
const QString kMarker = QStringLiteral("&<b>Hostile</b>");

void writeConfig(RawCore& core, const QJsonObject& config) {
    QFile file(QDir(core.stateFolder()).filePath("devcore.json"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(config).toJson());
    file.close();
    core.reload();
}

// The event objects posted so far: global items are [0, text], session items [0, [0, text]].
QList<QJsonObject> events(RawCore& core, int64_t port, bool session) {
    QList<QJsonObject> out;
    for (const Value& v : core.drained(port)) {
        const Value& item = session ? v.at(1) : v;
        if (item.items.size() < 2 || item.at(1).s.isEmpty()) continue;
        out << QJsonDocument::fromJson(item.at(1).s.toUtf8()).object();
    }
    return out;
}

QSet<QString> names(const QList<QJsonObject>& list) {
    QSet<QString> out;
    for (const QJsonObject& e : list) out.insert(e.value("name").toString());
    return out;
}

}  // namespace

class TestDevcoreHostileMode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundsReachEverySessionAndEveryGlobalStream() {
        RawCore core;
        writeConfig(core, QJsonObject{{"hostile", QJsonObject{{"marker", kMarker}, {"every_ms", 60}, {"outside_path", "/decoy"}}}});
        const int64_t cm = core.start("start_global_event_stream", core.text("cm"));
        const int64_t session = core.start("session_start", core.session(kSession), core.text("123456789"));
        QList<QJsonObject> global, peer;
        // Six rounds hold one with the oversized lists.
        QTRY_VERIFY_WITH_TIMEOUT((global += events(core, cm, false), peer += events(core, session, true),
                                  std::any_of(peer.cbegin(), peer.cend(), [](const QJsonObject& e) {
                                      return e.value("name") == "peer_info" &&
                                             QJsonDocument::fromJson(e.value("displays").toString().toUtf8()).array().size() >= 2000;
                                  })),
                                 120000);

        const QSet<QString> sessionFamilies{"peer_info", "sync_peer_info", "switch_display", "follow_current_display",
                                            "cursor_data", "cursor_position", "permission", "msgbox", "update_quality_status",
                                            "file_dir", "job_progress", "job_done", "job_error", "override_file_confirm",
                                            "chat_client_mode"};
        QVERIFY(names(peer).contains(sessionFamilies));
        const QSet<QString> globalFamilies{"add_connection", "chat_server_mode", "cm_file_transfer_log", "on_client_remove",
                                           "theme", "plugin_manager", "plugin_reload", "update_voice_call_state"};
        QVERIFY(names(global).contains(globalFamilies));

        // Names carry the marker; numbers lie past every range.
        bool marked = false, huge = false;
        for (const QJsonObject& e : peer + global) {
            const QString text = QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact));
            marked = marked || text.contains(kMarker);
            huge = huge || text.contains("1e+300") || text.contains("\"1e300\"");
        }
        QVERIFY(marked && huge);

        // A listing answers a local read: the ids a read of this window would have, a folder
        // outside the sandbox and a name that climbs out of it.
        bool answersLocalRead = false;
        for (const QJsonObject& e : peer) {
            if (e.value("name") != "file_dir" || e.value("is_local") != "true") continue;
            const QJsonObject listing = QJsonDocument::fromJson(e.value("value").toString().toUtf8()).object();
            answersLocalRead = answersLocalRead ||
                               (listing.value("id").toInt() == 1 && listing.value("path") == "/decoy" &&
                                QJsonDocument(listing).toJson().contains("../../escaped"));
        }
        QVERIFY(answersLocalRead);

        // Without the mode the rounds stop.
        writeConfig(core, QJsonObject{});
        core.flush();
        core.drained(cm);
        QTest::qWait(300);  // several round lengths: no round may come
        QVERIFY(events(core, cm, false).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDevcoreHostileMode)
#include "test_devcore_hostile_mode.moc"
