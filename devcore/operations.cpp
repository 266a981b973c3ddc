// What the development core does for the operations whose answers the interface reads back:
// the option stores, peer records and per-peer values, local UI values, program facts from the
// configuration, the global event streams and the frame buffer. Every other operation gives
// the default answer of its result type (or a scripted one).
#include "core.h"
#include "translations.h"

#include <QDir>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <limits>
#include <tuple>

namespace devcore {

namespace {

// Only objects and arrays are serialized; any other value, including a string or a number, gives
// the empty text.
QString jsonText(const QJsonValue& value) {
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString();
}

QString eventText(const QJsonObject& event) { return jsonText(event); }

// "1.2.3", "1.3.0+46", "1.2.4-beta": up to four numeric parts, 1000 apart; parts that are not
// numbers count as 0.
qint64 versionToNumber(const QString& version) {
    // Parts split on dot, plus and minus. For example, "1.3.0+46" gives 1, 3, 0 and 46, so
    // ((1*1000+3)*1000+0)*1000+46 = 1003000046. Missing parts count 0, so "1.2" gives 1002000000.
    const QStringList parts = version.trimmed().split(QRegularExpression(QStringLiteral("[.+-]")));
    qint64 number = 0;
    for (int i = 0; i < 4; ++i) {
        qint64 part = 0;
        if (i < parts.size()) {
            QString digits;
            for (QChar c : parts.at(i)) {
                if (!c.isDigit())
                    break;
                digits += c;
            }
            // Only leading digits count, and at most three of them: "12345" reads as 123, "4rc" as
            // 4, and "beta" as 0.
            part = std::min<qint64>(digits.left(3).toLongLong(), 999);
        }
        number = number * 1000 + part;
    }
    return number;
}

Answer text(const QString& value) { return Answer::of(value); }
Answer flag(bool value) { return Answer::of(value); }
// unit answers a JSON null, the reply of operations that return nothing.
Answer unit() { return Answer::of(QJsonValue()); }

// A store read by key (argument 0) and a store write of key and value (arguments 0 and 1).
Handler getter(JsonStore& (Core::*store)()) {
    // A missing key or a value that is not a text reads as the empty text.
    return [store](Core& core, const Call& call) { return text((core.*store)().text(call.text(0))); };
}
Handler setter(JsonStore& (Core::*store)()) {
    return [store](Core& core, const Call& call) {
        (core.*store)().setText(call.text(0), call.text(1));
        return unit();
    };
}

// An unknown id gives an empty object, so every field read from it falls back to its default.
QJsonObject peerRecord(Core& core, const QString& id) { return core.peers().data().value(id).toObject(); }

// ---- Identity and passwords (kept in the values store of the state folder) ----

const QString kMyId = QStringLiteral("my_id");
const QString kTemporaryPassword = QStringLiteral("temporary_password");
const QString kPermanentPassword = QStringLiteral("permanent_password");
const QString kLengthOption = QStringLiteral("temporary-password-length");

int temporaryPasswordLength(Core& core) {
    const QString length = core.options().text(kLengthOption);
    // Only the exact texts "8" and "10" are honoured; anything else, an unset option included,
    // gives 6.
    return (length == QLatin1String("8") || length == QLatin1String("10")) ? length.toInt() : 6;
}

QString newTemporaryPassword(Core& core) {
    // These 32 characters leave out l, o, 0 and 1.
    static const QString alphabet = QStringLiteral("abcdefghijkmnpqrstuvwxyz23456789");
    QString password;
    for (int i = temporaryPasswordLength(core); i > 0; --i)
        password += alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size())));
    // The password is stored before it is returned, so later reads get the same one.
    core.values().setText(kTemporaryPassword, password);
    return password;
}

QString myId(Core& core) {
    QString id = core.values().text(kMyId);
    if (id.isEmpty()) {
        // Nine digits, never beginning with 0: the form ids take on this network.
        id = QString::number(QRandomGenerator::system()->bounded(100000000, 999999999));
        // Stored at once, so every later call, in this or a later run over the same state folder,
        // sees the same id.
        core.values().setText(kMyId, id);
    }
    return id;
}

}  // namespace

void registerHandlers(QHash<QString, Handler>& h) {
    // Options and configuration.
    h["main_get_option"] = getter(&Core::options);
    h["main_get_option_sync"] = getter(&Core::options);
    // A new one-time password follows every change of its length.
    h["main_set_option"] = [](Core& core, const Call& call) {
        // The change is judged before the write, so setting the same length again keeps the
        // current password.
        const bool lengthChanged = call.text(0) == kLengthOption && core.options().text(kLengthOption) != call.text(1);
        core.options().setText(call.text(0), call.text(1));
        if (lengthChanged)
            newTemporaryPassword(core);
        return unit();
    };
    // Values that are not texts are left out, so the answer holds only string options.
    h["main_get_options_sync"] = [](Core& core, const Call&) {
        QJsonObject texts;
        const QJsonObject& all = core.options().data();
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it.value().isString())
                texts.insert(it.key(), it.value());
        }
        return text(jsonText(texts));
    };
    h["main_get_local_option"] = getter(&Core::localOptions);
    h["main_set_local_option"] = setter(&Core::localOptions);
    h["main_get_user_default_option"] = getter(&Core::userDefaults);
    h["main_set_user_default_option"] = setter(&Core::userDefaults);
    h["main_get_buildin_option"] = [](Core& core, const Call& call) {
        return text(core.config().buildinOptions.value(call.text(0)).toString());
    };
    h["main_is_option_fixed"] = [](Core& core, const Call& call) {
        return flag(core.config().fixedKeys.contains(call.text(0)));
    };
    h["main_show_option"] = [](Core& core, const Call& call) {
        return flag(core.config().flags.value(QStringLiteral("main_show_option:") + call.text(0)).toBool());
    };
    h["main_get_env"] = [](Core& core, const Call& call) {
        const QString key = call.text(0);
        // A key present in the configured env hides the real environment variable, even when its
        // configured value is empty.
        if (core.config().env.contains(key))
            return text(core.config().env.value(key).toString());
        return text(qEnvironmentVariable(key.toUtf8().constData()));
    };
    h["main_change_theme"] = [](Core& core, const Call& call) {
        // The predicate selects streams by type: every global stream except those of type "main"
        // gets the event.
        core.postGlobalEvent([](const QString& type) { return type != QLatin1String("main"); },
                             eventText({{"name", "theme"}, {"dark", call.text(0)}}));
        return unit();
    };
    h["main_change_language"] = [](Core& core, const Call& call) {
        core.postGlobalEvent([](const QString& type) { return type != QLatin1String("main"); },
                             eventText({{"name", "language"}, {"lang", call.text(0)}}));
        return unit();
    };
    h["main_get_langs"] = [](Core& core, const Call&) { return text(jsonText(core.config().langs)); };

    // Service status: the configured status while the service runs, 0 while it is stopped.
    h["main_get_connect_status"] = [](Core& core, const Call&) {
        // Only the exact text "Y" counts as stopped.
        const bool stopped = core.options().text(QStringLiteral("stop-service")) == QLatin1String("Y");
        const int status = stopped ? 0 : core.config().connectStatus;
        // key_confirmed is true only for a positive status, so a stopped service reports false.
        // myId may create and store an id here on first use.
        return text(jsonText(QJsonObject{{"status_num", status}, {"key_confirmed", status > 0}, {"id", myId(core)}}));
    };
    h["main_get_error"] = [](Core& core, const Call&) { return text(core.config().serviceError); };
    h["option_synced"] = [](Core&, const Call&) { return flag(true); };

    // Identity and passwords.
    h["main_get_my_id"] = [](Core& core, const Call&) { return text(myId(core)); };
    h["main_get_temporary_password"] = [](Core& core, const Call&) {
        const QString password = core.values().text(kTemporaryPassword);
        // An empty stored password means none has been made yet, so the first read creates and
        // stores one.
        return text(password.isEmpty() ? newTemporaryPassword(core) : password);
    };
    h["main_update_temporary_password"] = [](Core& core, const Call&) {
        newTemporaryPassword(core);
        return unit();
    };
    h["main_get_permanent_password"] = [](Core& core, const Call&) { return text(core.values().text(kPermanentPassword)); };
    h["main_set_permanent_password"] = [](Core& core, const Call& call) {
        core.values().setText(kPermanentPassword, call.text(0));
        return unit();
    };

    // The address-book and group caches the interface keeps through the core: texts kept as given.
    for (const auto& [load, save, clear, key] :
         {std::tuple{"main_load_ab", "main_save_ab", "main_clear_ab", "ab_cache"},
          std::tuple{"main_load_group", "main_save_group", "main_clear_group", "group_cache"}}) {
        // Each cache gets load, save and clear handlers over one key of the values store. clear
        // stores an empty text rather than removing the key.
        const QString name = QString::fromLatin1(key);
        h[load] = [name](Core& core, const Call&) { return text(core.values().text(name)); };
        h[save] = [name](Core& core, const Call& call) {
            core.values().setText(name, call.text(0));
            return unit();
        };
        h[clear] = [name](Core& core, const Call&) {
            core.values().setText(name, QString());
            return unit();
        };
    }

    // Incoming clients (connection-manager side).
    h["cm_get_clients_state"] = [](Core& core, const Call&) { return text(jsonText(core.clients())); };
    h["cm_get_clients_length"] = [](Core& core, const Call&) { return Answer::of(core.clients().size()); };
    h["cm_check_clients_length"] = [](Core& core, const Call& call) {
        // Acts as a consistency check: null when the interface's count matches the core's,
        // otherwise a text naming both counts.
        if (call.number(0) == core.clients().size())
            return Answer::of(QJsonValue());
        return text(QStringLiteral("clients length mismatch: interface %1, core %2").arg(call.number(0)).arg(core.clients().size()));
    };
    h["cm_login_res"] = [](Core& core, const Call& call) {
        QJsonArray& clients = core.clients();
        for (qsizetype i = 0; i < clients.size(); ++i) {
            QJsonObject client = clients.at(i).toObject();
            // Argument 1 carries the login result. On success the matching records are marked
            // authorized; on failure no record changes and a removal is posted instead.
            if (client.value(QStringLiteral("id")).toInteger() == call.number(0) && call.flag(1)) {
                client.insert(QStringLiteral("authorized"), true);
                clients.replace(i, client);
            }
        }
        if (!call.flag(1))
            core.postClientRemoved(call.number(0), true);
        return unit();
    };
    h["cm_remove_disconnected_connection"] = [](Core& core, const Call& call) {
        QJsonArray& clients = core.clients();
        for (qsizetype i = 0; i < clients.size(); ++i) {
            const QJsonObject client = clients.at(i).toObject();
            // Only a record flagged disconnected is removed, and only the first that matches.
            if (client.value(QStringLiteral("id")).toInteger() == call.number(0) && client.value(QStringLiteral("disconnected")).toBool()) {
                clients.removeAt(i);
                break;
            }
        }
        return unit();
    };
    // A switch the core takes is kept in the client's record.
    h["cm_switch_permission"] = [](Core& core, const Call& call) {
        QJsonArray& clients = core.clients();
        for (qsizetype i = 0; i < clients.size(); ++i) {
            QJsonObject client = clients.at(i).toObject();
            // Only a key the record already holds is switched, so an unknown permission name
            // leaves the record unchanged.
            if (client.value(QStringLiteral("id")).toInteger() == call.number(0) && client.contains(call.text(1))) {
                client.insert(call.text(1), call.flag(2));
                clients.replace(i, client);
            }
        }
        return unit();
    };
    h["cm_close_connection"] = [](Core& core, const Call& call) {
        core.postClientRemoved(call.number(0), true);
        return unit();
    };

    // Peers, links and recent sessions.
    h["main_get_peer_sync"] = [](Core& core, const Call& call) { return text(jsonText(peerRecord(core, call.text(0)))); };
    h["main_get_peer_option_sync"] = [](Core& core, const Call& call) {
        return text(peerRecord(core, call.text(0)).value(QStringLiteral("options")).toObject().value(call.text(1)).toString());
    };
    h["main_get_peer_ui_option_sync"] = [](Core& core, const Call& call) {
        return text(core.peerUiOptions().data().value(call.text(0)).toObject().value(call.text(1)).toString());
    };
    h["main_set_peer_ui_option_sync"] = [](Core& core, const Call& call) {
        // The nested peer object is copied, changed and put back, because a value inside a
        // QJsonObject is not edited in place. The store is then saved explicitly, since writes
        // through data() do not go through setText.
        QJsonObject& all = core.peerUiOptions().data();
        QJsonObject peer = all.value(call.text(0)).toObject();
        peer.insert(call.text(1), call.text(2));
        all.insert(call.text(0), peer);
        core.peerUiOptions().save();
        return unit();
    };
    h["main_load_recent_peers_sync"] = [](Core& core, const Call&) {
        // Entries follow the key order of the peers store, which QJsonObject keeps sorted, so the
        // list is ordered by id.
        QJsonArray peers;
        const QJsonObject& all = core.peers().data();
        for (auto it = all.begin(); it != all.end(); ++it) {
            const QJsonObject record = it.value().toObject();
            const QJsonObject info = record.value(QStringLiteral("info")).toObject();
            peers.append(QJsonObject{
                {"id", it.key()},
                {"alias", record.value(QStringLiteral("options")).toObject().value(QStringLiteral("alias")).toString()},
                {"platform", info.value(QStringLiteral("platform")).toString()},
                {"hostname", info.value(QStringLiteral("hostname")).toString()},
                {"username", info.value(QStringLiteral("username")).toString()},
            });
        }
        return text(jsonText(QJsonObject{{"peers", peers}}));
    };
    // An id that ends in "/r" asks for the relay: the answer is the id without it.
    h["main_handle_relay_id"] = [](Core&, const Call& call) {
        QString id = call.text(0);
        // Both the slash and the backslash form are stripped: for example, "123456789/r" gives
        // "123456789". Other ids come back unchanged.
        if (id.endsWith(QLatin1String("/r")) || id.endsWith(QLatin1String("\\r")))
            id.chop(2);
        return text(id);
    };
    h["main_uri_prefix_sync"] = [](Core& core, const Call&) {
        QString scheme = core.config().appName.toLower();
        scheme.remove(QRegularExpression(QStringLiteral("[^a-z0-9]")));
        return text(scheme + QStringLiteral("://"));
    };

    // Program facts.
    h["main_get_app_name"] = [](Core& core, const Call&) { return text(core.config().appName); };
    // The sync form shares the same handler.
    h["main_get_app_name_sync"] = h["main_get_app_name"];
    h["main_get_version"] = [](Core& core, const Call&) { return text(core.config().version); };
    h["main_get_build_date"] = [](Core& core, const Call&) { return text(core.config().buildDate); };
    h["main_get_home_dir"] = [](Core&, const Call&) { return text(QDir::homePath()); };

    // Displays, input sources and rendering.
    h["main_get_displays"] = [](Core& core, const Call&) { return text(jsonText(core.config().displays)); };
    h["main_get_main_display"] = [](Core& core, const Call&) { return text(jsonText(core.config().mainDisplay)); };
    h["main_supported_input_source"] = [](Core& core, const Call&) { return text(jsonText(core.config().inputSources)); };
    h["main_get_input_source"] = [](Core& core, const Call&) {
        // A stored choice wins; an empty one falls back to the configured default.
        const QString source = core.values().text(QStringLiteral("input_source"));
        return text(source.isEmpty() ? core.config().inputSource : source);
    };
    h["main_set_input_source"] = [](Core& core, const Call& call) {
        core.values().setText(QStringLiteral("input_source"), call.text(1));
        return unit();
    };
    h["main_get_use_texture_render"] = [](Core& core, const Call&) {
        return flag(core.localOptions().text(QStringLiteral("use-texture-render")) == QLatin1String("Y"));
    };
    h["main_get_mouse_time"] = [](Core& core, const Call&) { return Answer::of(core.mouseTime()); };

    // Local UI values and single operations.
    h["get_local_ui_option"] = getter(&Core::localUiOptions);
    h["set_local_ui_option"] = setter(&Core::localUiOptions);
    h["get_local_kb_layout_type"] = [](Core& core, const Call&) {
        return text(core.values().text(QStringLiteral("kb_layout_type")));
    };
    h["set_local_kb_layout_type"] = [](Core& core, const Call& call) {
        core.values().setText(QStringLiteral("kb_layout_type"), call.text(0));
        return unit();
    };
    h["get_voice_call_input_device"] = [](Core& core, const Call& call) {
        return text(core.values().text(call.flag(0) ? QStringLiteral("voice_call_input_device_cm")
                                                    : QStringLiteral("voice_call_input_device")));
    };
    h["set_voice_call_input_device"] = [](Core& core, const Call& call) {
        core.values().setText(call.flag(0) ? QStringLiteral("voice_call_input_device_cm")
                                           : QStringLiteral("voice_call_input_device"),
                              call.text(1));
        return unit();
    };
    h["get_double_click_time"] = [](Core&, const Call&) { return Answer::of(500); };
    h["get_next_texture_key"] = [](Core& core, const Call&) { return Answer::of(core.nextTextureKey()); };
    h["version_to_number"] = [](Core&, const Call& call) { return Answer::of(versionToNumber(call.text(0))); };
    h["is_support_multi_ui_session"] = [](Core&, const Call& call) {
        // For example, "1.2.3" gives 1002003000, below the 1002004000 of "1.2.4", so it answers
        // false. "1.2.4-beta" also gives 1002004000 because its suffix reads as 0, so it counts as
        // supported.
        return flag(versionToNumber(call.text(0)) >= versionToNumber(QStringLiteral("1.2.4")));
    };
    // The language in force is the local option "lang" when it names one, else the locale the
    // interface passes (the system's).
    h["translate"] = [](Core& core, const Call& call) {
        QString language = core.localOptions().text(QStringLiteral("lang"));
        if (language.isEmpty() || language == QLatin1String("default")) language = call.text(1);
        return text(devcore_translations::translate(core.config().translations, language, call.text(0)));
    };
    h["install_install_path"] = [](Core& core, const Call&) {
        return text(QStringLiteral("C:\\Program Files\\") + core.config().appName);
    };
    h["start_global_event_stream"] = [](Core& core, const Call& call) {
        // The call's port is kept as a global stream of the given type. The handler answers none
        // rather than the null of unit.
        core.addGlobalStream(call.text(0), call.port);
        return Answer::none();
    };

    // Sessions: registration, streams and frames.
    h["session_add_sync"] = [](Core& core, const Call& call) {
        core.addSession(call.text(0));
        // Registering a session always answers the empty text.
        return text(QString());
    };
    h["session_add_existed_sync"] = [](Core& core, const Call& call) {
        // This form takes the session id from argument 1, not argument 0.
        core.addSession(call.text(1));
        return text(QString());
    };
    auto startSession = [](Core& core, const Call& call) {
        core.addSessionStream(call.text(0), call.port);
        return Answer::none();
    };
    h["session_start"] = startSession;
    h["session_start_with_displays"] = startSession;
    h["session_close"] = [](Core& core, const Call& call) {
        core.removeSession(call.text(0));
        return unit();
    };
    // A display outside the i32 range (-1 sent as a usize among them) has no frame.
    h["session_get_rgba_size"] = [](Core& core, const Call& call) {
        const qint64 display = call.number(1);
        // The range check comes before the cast to int32_t, which would otherwise wrap a value
        // such as 4294967295 to -1.
        if (display < 0 || display > std::numeric_limits<int32_t>::max())
            return Answer::of(0);
        return Answer::of(core.frameSize(call.text(0), int32_t(display)));
    };
    h["session_next_rgba"] = [](Core& core, const Call& call) {
        const qint64 display = call.number(1);
        // A display out of range releases nothing but still answers null.
        if (display >= 0 && display <= std::numeric_limits<int32_t>::max())
            core.releaseFrame(call.text(0), int32_t(display));
        return unit();
    };
}

}  // namespace devcore
