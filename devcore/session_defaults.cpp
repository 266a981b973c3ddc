// A new session starts from the user defaults of the moment it is added: session_add_sync takes
// a copy of them for the session, and the session's view, scroll and image settings and its
// on/off options are answered from that copy until the session closes. A session the core never
// added answers none, as before. The session's setters of those values (view and scroll style,
// image quality, on/off options) change its copy, so that a later read shows the choice.
#include "core.h"

#include <QJsonArray>
#include <QJsonObject>
#include <functional>

namespace devcore {

namespace {

// Session id -> the user defaults it started with. Handlers run under the core's lock.
QHash<QString, QJsonObject>& sessionDefaults() {
    static QHash<QString, QJsonObject> defaults;
    return defaults;
}

Answer none() { return Answer::of(QJsonValue()); }

// The session's text for `key`, or `fallback` when the defaults hold none.
Handler textOf(const QString& key, const QString& fallback) {
    return [key, fallback](Core&, const Call& call) {
        const auto it = sessionDefaults().constFind(call.text(0));
        if (it == sessionDefaults().cend()) return none();
        const QString value = it->value(key).toString();
        return Answer::of(value.isEmpty() ? fallback : value);
    };
}

}  // namespace

void registerSessionDefaultHandlers(QHash<QString, Handler>& h) {
    const Handler add = h.value(QStringLiteral("session_add_sync"));
    h["session_add_sync"] = [add](Core& core, const Call& call) {
        sessionDefaults().insert(call.text(0), core.userDefaults().data());
        return add ? add(core, call) : Answer::of(QString());
    };
    const Handler close = h.value(QStringLiteral("session_close"));
    h["session_close"] = [close](Core& core, const Call& call) {
        sessionDefaults().remove(call.text(0));
        return close ? close(core, call) : none();
    };
    // The session keeps the view and scroll styles it was given (the toolbar's choices).
    auto store = [](const QString& key) -> Handler {
        return [key](Core&, const Call& call) {
            const auto it = sessionDefaults().find(call.text(0));
            if (it != sessionDefaults().end()) it->insert(key, call.text(1));
            return none();
        };
    };
    h["session_set_view_style"] = store(QStringLiteral("view_style"));
    h["session_set_scroll_style"] = store(QStringLiteral("scroll_style"));
    h["session_get_view_style"] = textOf(QStringLiteral("view_style"), QStringLiteral("original"));
    h["session_get_scroll_style"] = textOf(QStringLiteral("scroll_style"), QStringLiteral("scrollauto"));
    h["session_get_image_quality"] = textOf(QStringLiteral("image_quality"), QStringLiteral("balanced"));
    h["session_get_custom_image_quality"] = [](Core&, const Call& call) {
        const auto it = sessionDefaults().constFind(call.text(0));
        if (it == sessionDefaults().cend()) return none();
        bool ok = false;
        const double quality = it->value(QStringLiteral("custom_image_quality")).toString().toDouble(&ok);
        return Answer::of(QJsonArray{ok && quality >= 10 && quality <= 2000 ? int(quality) : 50});
    };
    h["session_get_option"] = [](Core&, const Call& call) {
        const auto it = sessionDefaults().constFind(call.text(0));
        if (it == sessionDefaults().cend()) return none();
        return Answer::of(it->value(call.text(1)).toString());
    };
    // On only when the default is "Y".
    auto toggle = [](Core&, const Call& call) {
        const auto it = sessionDefaults().constFind(call.text(0));
        if (it == sessionDefaults().cend()) return call.form == Form::Sync ? Answer::of(false) : none();
        return Answer::of(it->value(call.text(1)).toString() == QLatin1String("Y"));
    };
    h["session_get_toggle_option"] = toggle;
    h["session_get_toggle_option_sync"] = toggle;

    // Setters keep the previous answer and change the session's copy when the session is known.
    auto keep = [&h](const char* op, std::function<void(QJsonObject&, const Call&)> change) {
        const Handler previous = h.value(QLatin1String(op));
        h[QLatin1String(op)] = [previous, change](Core& core, const Call& call) {
            const auto it = sessionDefaults().find(call.text(0));
            if (it != sessionDefaults().end()) change(*it, call);
            return previous ? previous(core, call) : none();
        };
    };
    keep("session_set_image_quality", [](QJsonObject& o, const Call& call) { o.insert(QStringLiteral("image_quality"), call.text(1)); });
    keep("session_toggle_option", [](QJsonObject& o, const Call& call) {
        const QString name = call.text(1);
        o.insert(name, o.value(name).toString() == QLatin1String("Y") ? QStringLiteral("N") : QStringLiteral("Y"));
    });
}

}  // namespace devcore
