/*
 * Builds rounds of malformed events (numbers past every range, numbers sent as text, markup-laden
 * names, paths outside the sandbox, very long arrays) and runs a worker thread that pushes each
 * round into the core. round() depends only on the marker, the outside path and n, so a given
 * round number always yields the same events. configure() stops any earlier worker and starts a
 * new thread that shares a Worker (stop flag, mutex, condition variable) with this object. Each
 * pass of the thread sends the round's session events to every session with streams, then adds its
 * clients, then posts its global events, and waits between rounds until stopped.
 */
#include "hostile_mode.h"

#include "core.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <iterator>

namespace devcore {

namespace hostile {

namespace {

// Events carry nested objects and arrays as one-line JSON text, which is why both overloads exist.
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
QString compact(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

// Numbers no reader should take as they are: past every integer range, at the edges of the
// 32- and 64-bit ranges, tiny, and (as texts) not finite at all.
const double kNumbers[] = {1e300, -1e300, 1.7976931348623157e308, 9.3e18, 2147483648.0, -2147483649.0, 4294967296.0, 1e-300, 0.5};
const char* const kNumberTexts[] = {"1e300", "NaN", "inf", "-inf", "9223372036854775808", "1e309", "-1e300", "2147483648", "0x10"};

// The i-th hostile number of round n: a JSON number on even turns, its text on odd ones.
QJsonValue number(int n, int i) {
    // std::size of either table is 9, so (k / 2) % 9 wraps the index. For n=3, i=0: k=3 is odd,
    // giving kNumberTexts[1] ("NaN"). For n=2, i=2: k=4 is even, giving kNumbers[2], the largest
    // double. Callers pass non-negative n and i.
    const int k = n + i;
    if (k % 2 == 0) return kNumbers[(k / 2) % std::size(kNumbers)];
    return QString::fromLatin1(kNumberTexts[(k / 2) % std::size(kNumberTexts)]);
}
QString numberText(int n, int i) {
    const QJsonValue v = number(n, i);
    // Seventeen significant digits keep a double's exact value, so the text form carries the same
    // number the JSON form would.
    return v.isString() ? v.toString() : QString::number(v.toDouble(), 'g', 17);
}

// A name: the marker and a round-specific tail (so a label that keeps its first text changes).
QString name(const QString& marker, int n, const char* what) {
    // For marker "M", n=4 and what "client", the result is "M client #4".
    return marker + QStringLiteral(" %1 #%2").arg(QLatin1String(what)).arg(n);
}

QJsonObject client(const QString& marker, int n, const QJsonValue& id, bool fileTransfer) {
    // The authorized flag alternates with the round: rounds 1, 3 and 5 are authorized, and rounds
    // 0, 2 and 4 are not.
    return QJsonObject{{"id", id},
                       {"authorized", n % 2 == 1},
                       {"is_file_transfer", fileTransfer},
                       {"port_forward", ""},
                       {"name", name(marker, n, "client")},
                       {"peer_id", name(marker, n, "peer")},
                       {"keyboard", true},
                       {"clipboard", true},
                       {"audio", true},
                       {"file", true},
                       {"restart", true},
                       {"recording", false},
                       {"block_input", false},
                       {"disconnected", false},
                       {"from_switch", false},
                       {"in_voice_call", false},
                       {"incoming_voice_call", false}};
}

QJsonArray displays(int n, bool oversized) {
    QJsonArray out;
    // Oversized rounds send 2000 displays; the others send 3.
    const int count = oversized ? 2000 : 3;
    for (int i = 0; i < count; ++i) {
        // Only the first display keeps a fixed 2880 by 1620 size. Each field draws number() at
        // offsets i to i+7, so within one display the fields alternate between JSON numbers and
        // texts, and display i+1 is shifted one step from display i.
        out.append(QJsonObject{{"x", number(n, i)},
                               {"y", number(n, i + 1)},
                               {"width", i == 0 ? QJsonValue(2880) : number(n, i + 2)},
                               {"height", i == 0 ? QJsonValue(1620) : number(n, i + 3)},
                               {"cursor_embedded", number(n, i + 4)},
                               {"original_width", number(n, i + 5)},
                               {"original_height", number(n, i + 6)},
                               {"scale", number(n, i + 7)}});
    }
    return out;
}

// A listing of a folder outside the sandbox, with names that climb out, huge sizes whose sum
// overflows, and (in some rounds) a great many entries.
QJsonObject listing(const QString& marker, const QString& outside, int n, const QJsonValue& id, bool oversized) {
    // Each of the first two sizes is 9.2e18, so their sum of 18.4e18 is past the signed 64-bit
    // maximum of about 9.22e18.
    QJsonArray entries{QJsonObject{{"name", "passwd"}, {"entry_type", 4}, {"size", 9.2e18}, {"modified_time", number(n, 1)}},
                       QJsonObject{{"name", "ssh/sshd_config"}, {"entry_type", 4}, {"size", 9.2e18}, {"modified_time", 0}},
                       QJsonObject{{"name", "../../escaped"}, {"entry_type", 4}, {"size", number(n, 2)}, {"modified_time", 0}},
                       QJsonObject{{"name", name(marker, n, "file")}, {"entry_type", number(n, 3)}, {"size", 1}, {"modified_time", 0}},
                       QJsonObject{{"name", name(marker, n, "folder")}, {"entry_type", 1}, {"size", 0}, {"modified_time", 0}}};
    // Oversized rounds add 20000 more files of 9.0e18 each.
    for (int i = 0; oversized && i < 20000; ++i)
        entries.append(QJsonObject{{"name", QStringLiteral("f%1").arg(i)}, {"entry_type", 4}, {"size", 9.0e18}, {"modified_time", 0}});
    return QJsonObject{{"id", id}, {"path", outside}, {"entries", entries}};
}

}  // namespace

// Rounds with n % 6 == 5 (5, 11, 17, …) are oversized. s collects session events and g collects
// global events, each stored as compact text in arrival order. The same marker text fills many
// free-text fields of one round.
Round round(const QString& marker, const QString& outside, int n) {
    Round r;
    const bool oversized = n % 6 == 5;
    auto s = [&r](const QJsonObject& e) { r.sessionEvents << compact(e); };
    auto g = [&r](const QJsonObject& e) { r.globalEvents << compact(e); };
    const QString text = name(marker, n, "text");

    // ---- the peer of a session ----
    QJsonArray resolutions;
    // 5000 resolutions in an oversized round, otherwise 3; the same array goes to both peer_info
    // and switch_display.
    for (int i = 0; i < (oversized ? 5000 : 3); ++i)
        resolutions.append(QJsonObject{{"width", number(n, i)}, {"height", number(n, i + 1)}});
    s({{"name", "peer_info"},
       {"username", name(marker, n, "user")},
       {"hostname", name(marker, n, "host")},
       {"platform", n % 3 == 0 ? QStringLiteral("Windows") : name(marker, n, "os")},
       {"version", name(marker, n, "version")},
       {"sas_enabled", "false"},
       {"current_display", numberText(n, 0)},
       {"displays", compact(displays(n, oversized))},
       {"features", compact(QJsonObject{{"privacy_mode", number(n, 1)}})},
       {"resolutions", compact(QJsonObject{{"resolutions", resolutions}})},
       {"platform_additions", compact(QJsonObject{{"kestrine_virtual_displays", QJsonArray{number(n, 2), number(n, 3)}},
                                                   {"amyuni_virtual_displays", number(n, 4)},
                                                   {"idd_impl", text}})}});
    s({{"name", "sync_peer_info"}, {"displays", compact(displays(n + 1, oversized))}});
    s({{"name", "sync_platform_additions"}, {"platform_additions", compact(QJsonObject{{"amyuni_virtual_displays", number(n, 5)}})}});
    // Odd rounds switch to display "0"; even rounds switch to a hostile number text.
    s({{"name", "switch_display"}, {"display", n % 2 ? QStringLiteral("0") : numberText(n, 6)}, {"x", numberText(n, 7)},
       {"y", numberText(n, 8)}, {"width", numberText(n, 9)}, {"height", numberText(n, 10)}, {"cursor_embedded", numberText(n, 11)},
       {"original_width", numberText(n, 12)}, {"original_height", numberText(n, 13)},
       {"resolutions", compact(QJsonObject{{"resolutions", resolutions}})}});
    s({{"name", "follow_current_display"}, {"display_idx", number(n, 14)}});
    s({{"name", "cursor_data"}, {"id", numberText(n, 15)}, {"hotx", number(n, 16)}, {"hoty", number(n, 17)},
       {"width", number(n, 18)}, {"height", number(n, 19)}, {"colors", text}});
    // This cursor is well formed (1 by 1, four color bytes), so the cursor_id event that follows
    // names an id that was just sent.
    s({{"name", "cursor_data"}, {"id", "7"}, {"hotx", number(n, 20)}, {"hoty", number(n, 21)}, {"width", 1}, {"height", 1},
       {"colors", "[255,0,0,255]"}});
    s({{"name", "cursor_id"}, {"id", "7"}});
    s({{"name", "cursor_position"}, {"x", number(n, 22)}, {"y", number(n, 23)}});
    s({{"name", "permission"}, {"keyboard", numberText(n, 24)}, {"recording", text}, {"clipboard", "true"}});
    s({{"name", "msgbox"}, {"type", text}, {"title", name(marker, n, "title")}, {"text", name(marker, n, "message")},
       {"link", text}, {"hasRetry", numberText(n, 25)}});
    s({{"name", "connection_ready"}, {"secure", text}, {"direct", numberText(n, 26)}});
    s({{"name", "chat_client_mode"}, {"text", name(marker, n, "chat")}});
    s({{"name", "chat_server_mode"}, {"id", numberText(n, 27)}, {"text", name(marker, n, "chat")}});
    s({{"name", "update_quality_status"}, {"speed", text}, {"fps", compact(QJsonObject{{"0", number(n, 28)}, {"1", number(n, 29)}})},
       {"delay", numberText(n, 30)}, {"target_bitrate", text}, {"codec_format", text}, {"chroma", text}});
    s({{"name", "update_block_input_state"}, {"input_state", text}});
    s({{"name", "update_privacy_mode"}});
    s({{"name", "cancel_msgbox"}, {"tag", text}});
    s({{"name", "portable_service_running"}, {"running", numberText(n, 31)}});
    s({{"name", "fingerprint"}, {"fingerprint", text}});
    s({{"name", "sync_peer_option"}, {"k", text}, {"v", numberText(n, 32)}});
    s({{"name", "use_texture_render"}, {"v", numberText(n, 33)}});
    s({{"name", "set_multiple_windows_session"}, {"windows_sessions", compact(QJsonArray{QJsonObject{{"sid", number(n, 34)}, {"name", text}}})}});
    s({{"name", "switch_back"}, {"peer_id", text}});
    // The files of a session: a listing for the other side's reads (the ids a local read would
    // have) and for the peer's own, and jobs with ids and sizes past every range.
    for (int id = 1 + (n % 4) * 10; id <= 10 + (n % 4) * 10; ++id) {
        // The block of ids moves with n % 4: round 0 uses ids 1 to 10, round 3 uses ids 31 to 40.
        // Each id gets a listing for both values of is_local.
        s({{"name", "file_dir"}, {"is_local", "true"}, {"value", compact(listing(marker, outside, n, id, false))}});
        s({{"name", "file_dir"}, {"is_local", "false"}, {"value", compact(listing(marker, outside, n, id, false))}});
    }
    // Here is_local and the listing id are hostile values themselves, and this is the listing that
    // grows in oversized rounds.
    s({{"name", "file_dir"}, {"is_local", numberText(n, 35)}, {"value", compact(listing(marker, outside, n, number(n, 36), oversized))}});
    // Three job ids per round: a hostile number, a text past the 32-bit unsigned range, and a
    // plain "1". Each gets the full sequence of progress, overwrite question, error and done.
    for (const QJsonValue& id : {QJsonValue(number(n, 37)), QJsonValue(QStringLiteral("4294967297")), QJsonValue(QStringLiteral("1"))}) {
        // Formats the id the same way numberText does, because job ids travel as text.
        const QString idText = id.isString() ? id.toString() : QString::number(id.toDouble(), 'g', 17);
        s({{"name", "job_progress"}, {"id", idText}, {"file_num", numberText(n, 38)}, {"speed", numberText(n, 39)},
           {"finished_size", numberText(n, 40)}});
        s({{"name", "override_file_confirm"}, {"id", idText}, {"file_num", numberText(n, 41)}, {"read_path", name(marker, n, "read")},
           {"write_path", outside + QStringLiteral("/passwd")}, {"is_upload", numberText(n, 42)}});
        s({{"name", "job_error"}, {"id", idText}, {"err", name(marker, n, "error")}, {"file_num", numberText(n, 43)}});
        s({{"name", "job_done"}, {"id", idText}, {"file_num", numberText(n, 44)}});
    }
    // update_folder_files carries its fields at the top level here, with every value a hostile
    // text.
    s({{"name", "update_folder_files"}, {"id", numberText(n, 45)}, {"num_entries", numberText(n, 46)}, {"total_size", numberText(n, 47)}});
    s({{"name", "load_last_job"}, {"value", compact(QJsonObject{{"id", number(n, 48)}, {"path", outside}, {"remote", text},
                                                                 {"to", outside}, {"file_num", number(n, 49)}, {"is_remote", true}})}});

    // ---- the technician and the other global event families ----
    // A client the core lists, so that the connection manager's checks against the core's list
    // keep it (one the core does not list is dropped at the next check, as it should be).
    r.clients << client(marker, n, 7000 + n % 5, n % 2 == 0);
    // The connection added here has a hostile id and is not in r.clients. The id 7000 + n % 5
    // (7000 to 7004) used by the events below belongs to the listed client.
    g({{"name", "add_connection"}, {"client", compact(client(marker, n, number(n, 50), false))}});
    g({{"name", "chat_server_mode"}, {"id", QString::number(7000 + n % 5)}, {"text", name(marker, n, "chat")}});
    g({{"name", "chat_server_mode"}, {"id", numberText(n, 51)}, {"text", text}});
    g({{"name", "update_voice_call_state"}, {"client", compact(client(marker, n, 7000 + n % 5, false))}});
    g({{"name", "cm_file_transfer_log"}, {"action", "new"},
       {"data", compact(QJsonObject{{"id", number(n, 52)}, {"path", name(marker, n, "path")}, {"is_remote", true},
                                     {"files", QJsonArray{QJsonObject{{"name", text}, {"size", number(n, 53)}}}},
                                     {"total_size", number(n, 54)}, {"conn_id", 7000 + n % 5}})}});
    g({{"name", "cm_file_transfer_log"}, {"action", "rename"},
       {"data", compact(QJsonObject{{"conn_id", 7000 + n % 5}, {"path", name(marker, n, "old")}, {"newName", name(marker, n, "new")}})}});
    g({{"name", "cm_file_transfer_log"}, {"action", "remove"},
       {"data", compact(QJsonObject{{"conn_id", 7000 + n % 5}, {"path", name(marker, n, "removed")}, {"is_file", number(n, 55)}})}});
    g({{"name", "on_client_remove"}, {"id", numberText(n, 56)}, {"close", text}});
    g({{"name", "show_elevation"}, {"show", numberText(n, 57)}});
    g({{"name", "theme"}, {"dark", text}});
    if (n % 5 == 0) g({{"name", "language"}, {"lang", text}});  // it rebuilds every window: now and then
    QJsonArray plugins;
    // 3000 plugins in an oversized round, otherwise 2. Every id is "hostile.<i>", so "hostile.0"
    // always exists for the events that follow.
    for (int i = 0; i < (oversized ? 3000 : 2); ++i)
        plugins.append(QJsonObject{{"id", QStringLiteral("hostile.%1").arg(i)}, {"name", name(marker, n, "plugin")},
                                   {"version", text}, {"author", text}, {"description", text}, {"installed_version", text}});
    g({{"name", "plugin_manager"}, {"plugin_list", compact(plugins)}});
    const QJsonArray ui{QJsonObject{{"t", "Checkbox"}, {"c", QJsonObject{{"key", text}, {"text", name(marker, n, "check")}}}},
                        QJsonObject{{"t", "Button"}, {"c", QJsonObject{{"key", text}, {"text", name(marker, n, "button")}}}}};
    // The same checkbox and button UI is posted to both a client location and a host location.
    for (const char* location : {"client|remote|toolbar|display", "host|main|settings|plugin"})
        g({{"name", "plugin_reload"}, {"id", "hostile.0"}, {"location", location}, {"ui", compact(ui)}});
    g({{"name", "plugin_option"}, {"id", "hostile.0"}, {"location", "host|main|settings|plugin"}, {"peer", text},
       {"key", text}, {"value", numberText(n, 58)}});
    g({{"name", "plugin_event"}, {"peer", text}, {"content", compact(QJsonObject{{"t", "MsgBox"}, {"c", QJsonObject{{"type", text},
                                                                                                                {"title", text},
                                                                                                                {"text", text},
                                                                                                                {"link", text}}}})}});
    return r;
}

}  // namespace hostile

// signalStop() reaches only the current worker; workers from earlier configure() calls were
// already signalled there. Joining then waits for every thread that was ever started, each of
// which ends once it sees its stop flag.
HostileMode::~HostileMode() {
    signalStop();
    for (std::thread& t : _threads)
        if (t.joinable()) t.join();
}

// Setting stop under the worker's mutex means a thread between checking its predicate and sleeping
// cannot miss the notify. reset() drops only this object's reference; the thread keeps the Worker
// alive through its own copy.
void HostileMode::signalStop() {
    if (!_current) return;
    {
        std::lock_guard lock(_current->mutex);
        _current->stop = true;
    }
    _current->wake.notify_all();
    _current.reset();
}

void HostileMode::configure(const QJsonValue& config) {
    // Any new configuration, valid or not, ends the running worker first, so a non-object config
    // simply turns the mode off.
    signalStop();
    if (!config.isObject()) return;
    const QJsonObject o = config.toObject();
    const QString marker = o.value(QStringLiteral("marker")).toString(QStringLiteral("&<b>Hostile</b> & <i>co</i>"));
    const QString outside = o.value(QStringLiteral("outside_path")).toString(QStringLiteral("/nonexistent/outside"));
    // A missing every_ms gives 700 ms. Values are clamped, so 10 becomes 50 and 100000 becomes
    // 60000.
    const int everyMs = std::clamp(o.value(QStringLiteral("every_ms")).toInt(700), 50, 60000);
    const int startAfterMs = std::clamp(o.value(QStringLiteral("start_after_ms")).toInt(0), 0, 600000);
    _current = std::make_shared<Worker>();
    // The thread gets the core by reference and its own copy of the Worker pointer. _threads keeps
    // every thread, stopped ones too, until the destructor joins them.
    _threads.emplace_back(&HostileMode::run, std::ref(_core), _current, marker, outside, everyMs, startAfterMs);
}

void HostileMode::run(Core& core, std::shared_ptr<Worker> worker, QString marker, QString outside, int everyMs,
                      int startAfterMs) {
    // The wait returns true when the full time passed without a stop, and false as soon as stop is
    // set. wait_for's predicate also guards against spurious wakeups.
    auto wait = [&worker](int ms) {
        std::unique_lock lock(worker->mutex);
        return !worker->wake.wait_for(lock, std::chrono::milliseconds(ms), [&worker] { return worker->stop.load(); });
    };
    // With a start delay of 0, the predicate is checked once and the first round starts at once
    // unless a stop has already been signalled.
    if (!wait(startAfterMs)) return;
    for (int n = 0;; ++n) {
        // n counts up without end; the loop ends only on a stop or on a negative result from the
        // core.
        const hostile::Round r = hostile::round(marker, outside, n);
        qDebug().noquote() << "[devcore] hostile round" << n;
        // A stop that came while the round was made holds: nothing more is posted.
        for (const QString& sessionId : core.sessionsWithStreams())
            for (const QString& event : r.sessionEvents)
                if (worker->stop || core.injectSessionEvent(sessionId, event) < 0) return;
        // A negative result from addClient, like one from either inject call, ends the thread
        // without any further posts.
        for (const QJsonObject& client : r.clients)
            if (worker->stop || core.addClient(client) < 0) return;
        for (const QString& event : r.globalEvents)
            if (worker->stop || core.injectEvent(QStringLiteral("*"), event) < 0) return;
        // The pause comes after the whole round is posted, so rounds are everyMs apart plus the
        // time spent posting.
        if (!wait(everyMs)) return;
    }
}

}  // namespace devcore
