// The simulated peer behind every outgoing session of the development core. When a session's
// stream opens it tells the interface what the peer is ("peer_info", permissions, the connection
// and its cursor), or first asks for the peer's password when one is configured (a right password
// kept with "Remember password" is then sent to the main window as
// "sync_peer_hash_password_to_personal_ab" with its SHA-256 digest). Then a ticker
// renders a moving test pattern into the frame buffer of each display the session shows (the
// current display at first, then those of session_switch_display), a new frame only after the
// interface released the last one. The pattern shows the last pointer position and the last typed
// text, so a screenshot proves that input reached the peer. A file-transfer or port-forward
// session gets the peer's information but no cursor, waiting box or frames.
//
// A session that shows several displays at once gets their frames drawn into the textures the
// interface registered for them (the view lays one texture per display out side by side),
// whatever the texture-render option says; one display goes the way the option says.
//
// A peer whose "version" is below 1.2.4 has no multi-session support, as such peers really have:
// it captures one display at a time (the one last switched to), tells the switch with
// "switch_display", and sends that display's frames, at its own size, as display 0. The lower
// quarter of each display's pattern has a colour of its own (devcore_pattern_band_rgb).
//
// Configured under "peer" in devcore.json (every key optional):
//   {"platform": "Linux", "version": "1.3.0", "hostname": "devpeer", "username": "dev",
//    "displays": [{"x": 0, "y": 0, "width": 1920, "height": 1080, "scale": 100}],
//    "current_display": 0, "features": {"privacy_mode": 1},
//    "permissions": {"keyboard": true, "clipboard": true}, "password": "", "fps": 10,
//    "sas_enabled": false, "platform_additions": {}}
#include "core.h"
#include "devcore_control.h"
#include "session_peer.h"

#include <QColor>
#include <QCryptographicHash>
#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QSet>
#include <QVersionNumber>
#include <atomic>
#include <cstring>
#include <iterator>
#include <optional>
#include <limits>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace devcore {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

struct SimSession {
    QString peerId;
    bool accepted = false;     // the remote user accepted (or no accept was asked for)
    bool passwordOk = false;   // the access password was right (or none is configured)
    bool twoFactorOk = false;  // the two-factor code was right (or none is configured)
    bool live = false;  // logged in: peer information sent, frames flowing
    std::optional<SteadyTime> acceptAt;      // when the remote user accepts
    std::optional<SteadyTime> framesFrom;    // no frame before this moment
    std::optional<SteadyTime> elevationAt;   // when the peer answers a request for elevation
    bool blockedSent = false;                // the UAC or elevated-window box was sent
    bool elevated = false;
    double pointerX = -1;
    double pointerY = -1;
    QString typed;
    QString lastButton;  // the last press or release, e.g. "down left"
    int wheel = 0;       // wheel steps received, up positive
    int frame = 0;
    QList<int> shown;    // the displays the session captures, in the order asked for
};

// Guarded by the core's state lock.
QHash<QString, SimSession>& sessions() {
    static QHash<QString, SimSession> s;
    return s;
}

std::mutex g_tickMutex;
std::condition_variable g_tickWake;
std::atomic<bool> g_stop{false};
std::thread g_ticker;

QString compact(const QJsonValue& v) {
    if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return QString();
}

QJsonObject peerConfig(Core& core) { return core.config().peer; }

// The sessions registered for file transfer (session_add_sync); guarded by the state lock.
QSet<QString>& fileTransferSessions() {
    static QSet<QString> s;
    return s;
}

// Sessions that carry no screen.
bool screenless(const QString& sessionId) {
    return fileTransferSessions().contains(sessionId) || isPortForwardSession(sessionId);
}

// Peers from 1.2.4 on capture each display the session shows on its own.
bool supportsMultiUiSession(Core& core) {
    const QString version = peerConfig(core).value(QStringLiteral("version")).toString(core.config().version);
    return QVersionNumber::fromString(version) >= QVersionNumber(1, 2, 4);
}

// Peer options stored by sessions, per peer id; memory only.
QHash<QString, QHash<QString, QString>>& peerOptions() {
    static QHash<QString, QHash<QString, QString>> o;
    return o;
}

qint64 configMs(Core& core, const char* key) {
    return std::clamp<qint64>(peerConfig(core).value(QLatin1String(key)).toInteger(0), 0, 600000);
}

SteadyTime after(qint64 ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }

QJsonArray peerDisplays(Core& core) {
    QJsonArray displays = peerConfig(core).value(QStringLiteral("displays")).toArray();
    if (displays.isEmpty()) displays.append(QJsonObject{{"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1080}});
    QJsonArray out;
    for (const QJsonValue& v : displays) {
        const QJsonObject d = v.toObject();
        // A display is never larger than 8K here: a bigger size in the configuration is a mistake.
        const int w = std::clamp(d.value(QStringLiteral("width")).toInt(1920), 1, 7680);
        const int h = std::clamp(d.value(QStringLiteral("height")).toInt(1080), 1, 4320);
        QJsonObject display{{"x", d.value(QStringLiteral("x")).toInt(0)}, {"y", d.value(QStringLiteral("y")).toInt(0)},
                            {"width", w}, {"height", h}, {"cursor_embedded", 0},
                            {"original_width", w}, {"original_height", h}};
        if (d.contains(QStringLiteral("scale"))) display.insert(QStringLiteral("scale"), d.value(QStringLiteral("scale")));
        out.append(display);
    }
    return out;
}

QString text(const QJsonObject& o) { return compact(o); }

void post(Core& core, const QString& sessionId, const QJsonObject& event) { core.postSessionEvent(sessionId, text(event)); }

// The peer's pointer: a black-edged white arrow, its tip the hotspot, in "cursor_data" form
// (red, green, blue, alpha per pixel, rows top to bottom).
QJsonObject cursorDataEvent() {
    static const char* const kArrow[] = {
        "X          ", "XX         ", "X.X        ", "X..X       ", "X...X      ", "X....X     ",
        "X.....X    ", "X......X   ", "X.......X  ", "X........X ", "X.....XXXXX", "X..X..X    ",
        "X.X X..X   ", "XX  X..X   ", "X    X..X  ", "     X..X  ", "      XX   ",
    };
    const int height = int(std::size(kArrow));
    const int width = int(std::strlen(kArrow[0]));
    QJsonArray colors;
    for (const char* row : kArrow) {
        for (int x = 0; x < width; ++x) {
            const char c = row[x];
            const int v = c == '.' ? 255 : 0;
            for (int channel : {v, v, v, c == ' ' ? 0 : 255}) colors.append(channel);
        }
    }
    return QJsonObject{{"name", "cursor_data"}, {"id", "1"}, {"hotx", 0}, {"hoty", 0},
                       {"width", width}, {"height", height}, {"colors", compact(colors)}};
}

// The displays a new session captures: the configured current display, or all of them for -1.
QList<int> firstShownDisplays(Core& core, qsizetype count) {
    const int current = peerConfig(core).value(QStringLiteral("current_display")).toInt(0);
    QList<int> shown;
    if (current == -1) {
        for (int i = 0; i < count; ++i) shown << i;
    } else {
        shown << std::clamp(current, 0, int(std::max<qsizetype>(count, 1) - 1));
    }
    return shown;
}

// The resolutions a display of the peer supports, as "peer_info" and "switch_display" carry them.
QString resolutionsText() {
    QJsonArray resolutions;
    for (const auto& [w, h] : {std::pair{3840, 2160}, std::pair{2560, 1440}, std::pair{1920, 1080}, std::pair{1280, 720}})
        resolutions.append(QJsonObject{{"width", w}, {"height", h}});
    return compact(QJsonObject{{"resolutions", resolutions}});
}

// "switch_display": the display the peer captures from now on, with its place and size.
void postSwitchDisplay(Core& core, const QString& sessionId, int index) {
    const QJsonObject d = peerDisplays(core).at(index).toObject();
    auto textOf = [&d](const char* key) { return QString::number(d.value(QLatin1String(key)).toInt()); };
    post(core, sessionId,
         QJsonObject{{"name", "switch_display"}, {"display", QString::number(index)}, {"x", textOf("x")}, {"y", textOf("y")},
                     {"width", textOf("width")}, {"height", textOf("height")}, {"cursor_embedded", textOf("cursor_embedded")},
                     {"original_width", textOf("original_width")}, {"original_height", textOf("original_height")},
                     {"resolutions", resolutionsText()}});
}

QJsonObject msgbox(const char* type, const char* title, const char* text) {
    return QJsonObject{{"name", "msgbox"}, {"type", type}, {"title", title}, {"text", text}, {"link", ""}, {"hasRetry", "false"}};
}

void goLive(Core& core, const QString& sessionId) {
    SimSession& s = sessions()[sessionId];
    s.live = true;
    const QJsonObject cfg = peerConfig(core);
    if (const qint64 wait = configMs(core, "first_frame_after_ms")) s.framesFrom = after(wait);
    const QJsonArray displays = peerDisplays(core);
    post(core, sessionId,
         QJsonObject{{"name", "peer_info"},
                     {"username", cfg.value(QStringLiteral("username")).toString(QStringLiteral("dev"))},
                     {"hostname", cfg.value(QStringLiteral("hostname")).toString(QStringLiteral("devpeer"))},
                     {"platform", cfg.value(QStringLiteral("platform")).toString(QStringLiteral("Linux"))},
                     {"version", cfg.value(QStringLiteral("version")).toString(core.config().version)},
                     {"sas_enabled", cfg.value(QStringLiteral("sas_enabled")).toBool() ? "true" : "false"},
                     {"current_display", QString::number(cfg.value(QStringLiteral("current_display")).toInt(0))},
                     {"displays", compact(displays)},
                     {"features", compact(cfg.value(QStringLiteral("features")).toObject())},
                     {"resolutions", resolutionsText()},
                     {"platform_additions", compact(cfg.value(QStringLiteral("platform_additions")).toObject())}});
    QJsonObject permission{{"name", "permission"}};
    const QJsonObject granted = cfg.value(QStringLiteral("permissions")).toObject();
    for (const char* key : {"keyboard", "clipboard", "audio", "file", "restart", "recording"})
        permission.insert(QLatin1String(key), granted.value(QLatin1String(key)).toBool(true) ? "true" : "false");
    post(core, sessionId, permission);
    post(core, sessionId, QJsonObject{{"name", "connection_ready"}, {"secure", "true"}, {"direct", "true"}});
    // File-transfer and port-forward sessions carry files and tunnels, no screen.
    if (screenless(sessionId)) return;
    if (s.shown.isEmpty()) s.shown = firstShownDisplays(core, displays.size());
    post(core, sessionId, cursorDataEvent());
    post(core, sessionId, QJsonObject{{"name", "cursor_id"}, {"id", "1"}});
    // Peer information dismisses the session's dialogs; the waiting box comes after it.
    post(core, sessionId, msgbox("success", "Successful", "Connected, waiting for image..."));
}

// The steps before the session is live, each taken once its predecessor passed.
void advance(Core& core, const QString& sessionId) {
    SimSession& s = sessions()[sessionId];
    if (s.live) return;
    const QJsonObject cfg = peerConfig(core);
    if (!s.accepted) {
        if (const qint64 wait = configMs(core, "accept_after_ms")) {
            if (!s.acceptAt) {
                s.acceptAt = after(wait);
                post(core, sessionId, msgbox("wait-remote-accept-nook", "Prompt", "Please wait for the remote side to accept your session request..."));
            }
            return;
        }
        s.accepted = true;
    }
    if (!s.passwordOk) {
        if (!cfg.value(QStringLiteral("password")).toString().isEmpty()) {
            post(core, sessionId, msgbox("input-password", "Password Required", ""));
            return;
        }
        s.passwordOk = true;
    }
    if (!s.twoFactorOk) {
        if (!cfg.value(QStringLiteral("two_factor")).toString().isEmpty()) {
            post(core, sessionId, msgbox("input-2fa", "2FA", ""));
            return;
        }
        s.twoFactorOk = true;
    }
    goLive(core, sessionId);
}

// Timed steps: the remote user's accept, the elevation answer, the blocked-control box.
void timedSteps(Core& core, const QString& sessionId, SimSession& s) {
    const SteadyTime now = std::chrono::steady_clock::now();
    if (s.acceptAt && now >= *s.acceptAt && !s.accepted) {
        s.acceptAt.reset();
        s.accepted = true;
        post(core, sessionId, QJsonObject{{"name", "cancel_msgbox"}, {"tag", "wait-remote-accept-nook"}});
        advance(core, sessionId);
        return;
    }
    if (s.elevationAt && now >= *s.elevationAt) {
        s.elevationAt.reset();
        if (peerConfig(core).value(QStringLiteral("elevation_result")).toString() == QLatin1String("error")) {
            post(core, sessionId, msgbox("elevation-error", "Elevation Error", "Failed to request elevation"));
        } else {
            s.elevated = true;
            post(core, sessionId, QJsonObject{{"name", "cancel_msgbox"}, {"tag", "wait-uac"}});
        }
        return;
    }
    const QString block = peerConfig(core).value(QStringLiteral("elevation")).toString();
    if (s.live && !s.blockedSent && !s.elevated && s.frame >= 3 &&
        (block == QLatin1String("on-uac") || block == QLatin1String("on-foreground-elevated"))) {
        s.blockedSent = true;
        post(core, sessionId,
             block == QLatin1String("on-uac") ? msgbox("on-uac", "Prompt", "Please wait for confirmation of UAC...")
                                              : msgbox("on-foreground-elevated", "Prompt", "elevated_foreground_window_tip"));
    }
}

void paintPattern(QImage& image, const SimSession& s, int displayIndex) {
    const int w = image.width();
    const int h = image.height();
    QPainter p(&image);
    // Vertical colour bars that drift one step per frame, and a box that crosses the screen.
    static const QColor bars[] = {QColor(192, 192, 192), QColor(192, 192, 0), QColor(0, 192, 192), QColor(0, 192, 0),
                                  QColor(192, 0, 192), QColor(192, 0, 0), QColor(0, 0, 192)};
    const int barWidth = std::max(1, w / 7);
    const int shift = (s.frame * 8) % barWidth;
    for (int i = -1; i < 8; ++i) p.fillRect(i * barWidth + shift, 0, barWidth, h, bars[(i + 7) % 7]);
    p.fillRect(0, h * 3 / 4, w, h / 4, QColor::fromRgb(devcore_pattern_band_rgb[std::abs(displayIndex) % 4]));
    const int box = std::max(8, h / 8);
    p.fillRect((s.frame * 12) % std::max(1, w - box), h / 2 - box / 2, box, box, Qt::white);
    if (s.pointerX >= 0 && s.pointerY >= 0) {
        p.setPen(QPen(QColor(255, 64, 64), 3));
        const QPointF at(s.pointerX, s.pointerY);
        p.drawLine(at - QPointF(20, 0), at + QPointF(20, 0));
        p.drawLine(at - QPointF(0, 20), at + QPointF(0, 20));
    }
    // Text needs the font system, which only a GUI application has.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QFont font;
        font.setPixelSize(std::max(12, h / 30));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(24, h * 3 / 4 + 12, w - 48, h / 4 - 24), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral("devcore peer %1 - display %2 - frame %3\npointer: %4  button: %5  wheel: %6\ntyped: %7")
                       .arg(s.peerId)
                       .arg(displayIndex)
                       .arg(s.frame)
                       .arg(s.pointerX >= 0 ? QStringLiteral("%1, %2").arg(s.pointerX).arg(s.pointerY)
                                            : QStringLiteral("-"))
                       .arg(s.lastButton.isEmpty() ? QStringLiteral("-") : s.lastButton)
                       .arg(s.wheel)
                       .arg(s.typed));
    }
    p.end();
}

QByteArray render(const SimSession& s, int displayIndex, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    paintPattern(image, s, displayIndex);
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
}

// Textures the interface registered, per session and display: pixel-buffer and GPU ones apart.
// Guarded by the core's state lock; a pointer is used only while it is registered.
struct TextureSlots {
    KestrineTexture* pixelbuffer = nullptr;
    KestrineTexture* gpu = nullptr;
    int announced = -1;  // the kind last announced: 0 pixel buffer, 1 GPU
};
QHash<QPair<QString, int>, TextureSlots>& textures() {
    static QHash<QPair<QString, int>, TextureSlots> t;
    return t;
}

bool useTextures(Core& core) { return core.localOptions().text(QStringLiteral("use-texture-render")) == QLatin1String("Y"); }

// Draws the next frame of display `source` into the texture the interface registered for it (the
// GPU one when both are there) and announces it as display `sent`; false when the display has no
// usable texture.
bool drawIntoTexture(Core& core, const QString& sessionId, const SimSession& s, int source, int sent, int w, int h) {
    auto it = textures().find({sessionId, source});
    if (it == textures().end()) return false;
    const bool gpu = it->gpu != nullptr;
    KestrineTexture* t = gpu ? it->gpu : it->pixelbuffer;
    if (!t || t->version != KESTRINE_TEXTURE_VERSION || !t->begin_frame || !t->end_frame) return false;
    int32_t stride = 0;
    uint8_t* bits = t->begin_frame(t->owner, w, h, &stride);
    if (!bits) return true;  // the texture refused this frame; it stays the display's target
    if (stride < w * 4) {
        t->end_frame(t->owner, 0);
        return true;
    }
    QImage target(bits, w, h, stride, QImage::Format_ARGB32);
    paintPattern(target, s, source);
    t->end_frame(t->owner, 1);
    if (it->announced != int(gpu)) {
        it->announced = int(gpu);
        core.postTextureNotice(sessionId, sent, gpu);
    }
    return true;
}

// Plausible figures of a steady connection: the frame rate of every display, a delay and a speed
// that wobble a little, the codec the pattern would be sent with.
void postQualityStatus(Core& core, const QString& sessionId, qsizetype displays, int fps, int frame) {
    QJsonObject rates;
    for (qsizetype i = 0; i < displays; ++i) rates.insert(QString::number(i), fps);
    post(core, sessionId,
         QJsonObject{{"name", "update_quality_status"},
                     {"speed", QStringLiteral("%1 kB/s").arg(1200 + (frame * 37) % 300)},
                     {"fps", text(rates)},
                     {"delay", QString::number(18 + (frame * 7) % 20)},
                     {"target_bitrate", QStringLiteral("2000")},
                     {"codec_format", QStringLiteral("VP9")},
                     {"chroma", QStringLiteral("4:2:0")}});
}

int fpsOf(Core& core) { return std::clamp(peerConfig(core).value(QStringLiteral("fps")).toInt(10), 1, 60); }

// A frame to paint for a session's display, taken with the state lock held and painted without it.
struct PendingFrame {
    QString sessionId;
    SimSession state;  // what the frame shows, as it was when the tick began
    int source = 0, sent = 0, w = 0, h = 0;
    bool viaTextures = false;  // the display goes through its texture once the interface registers one
    QByteArray bytes;
};

void tickLoop() {
    int fps = 10;
    while (!g_stop.load()) {
        {
            std::unique_lock wait(g_tickMutex);
            g_tickWake.wait_for(wait, std::chrono::milliseconds(1000 / fps), [] { return g_stop.load(); });
        }
        if (g_stop.load()) break;
        Core& core = Core::instance();
        QList<PendingFrame> pending;
        QSet<QString> drewIntoTextures;
        qsizetype displayCount = 0;
        {
            std::lock_guard lock(core.stateMutex());
            fps = fpsOf(core);
            const QJsonArray displays = peerDisplays(core);
            displayCount = displays.size();
            const SteadyTime now = std::chrono::steady_clock::now();
            const QStringList ids = sessions().keys();
            for (const QString& id : ids) {
                if (sessions().contains(id) && core.hasSessionStream(id)) timedSteps(core, id, sessions()[id]);
            }
            const bool multiUi = supportsMultiUiSession(core);
            for (auto it = sessions().begin(); it != sessions().end(); ++it) {
                if (!it->live || !core.hasSessionStream(it.key()) || screenless(it.key())) continue;
                if (it->framesFrom && now < *it->framesFrom) continue;
                // A peer without multi-session support captures the display last switched to only and
                // sends it as display 0.
                const QList<int> captured = multiUi ? it->shown : it->shown.mid(it->shown.size() - 1);
                // Several displays in one view are shown through their textures.
                const bool viaTextures = useTextures(core) || captured.size() > 1;
                for (const int source : captured) {
                    if (source < 0 || source >= displays.size()) continue;
                    const int sent = multiUi ? source : 0;
                    const QJsonObject d = displays.at(source).toObject();
                    const int w = d.value(QStringLiteral("width")).toInt();
                    const int h = d.value(QStringLiteral("height")).toInt();
                    // A texture is the interface's memory: it is written only while it is registered.
                    if (viaTextures && drawIntoTexture(core, it.key(), *it, source, sent, w, h)) {
                        drewIntoTextures.insert(it.key());
                        continue;
                    }
                    if (core.hasFrame(it.key(), sent)) continue;  // the interface still holds the last one
                    pending.append(PendingFrame{it.key(), *it, source, sent, w, h, viaTextures, {}});
                }
            }
        }
        // Painting a large display takes long: the interface's calls are not kept waiting for it.
        for (PendingFrame& f : pending) f.bytes = render(f.state, f.source, f.w, f.h);
        std::lock_guard lock(core.stateMutex());
        QSet<QString> drew = drewIntoTextures;
        for (PendingFrame& f : pending) {
            auto it = sessions().find(f.sessionId);
            if (it == sessions().end() || !it->live || !core.hasSessionStream(f.sessionId) || core.hasFrame(f.sessionId, f.sent))
                continue;
            // A texture registered while the frame was painted takes the display from the next tick on.
            if (f.viaTextures && textures().contains({f.sessionId, f.source})) continue;
            core.queueFrame(f.sessionId, f.sent, std::move(f.bytes));
            drew.insert(f.sessionId);
        }
        for (const QString& id : std::as_const(drew)) {
            auto it = sessions().find(id);
            if (it == sessions().end()) continue;
            ++it->frame;
            // About once a second, the figures of the connection for the quality monitor.
            if (it->frame % fps == 1) postQualityStatus(core, id, displayCount, fps, it->frame);
        }
    }
}

void stopTicker();

void ensureTicker() {
    if (g_ticker.joinable()) return;
    // The ticker paints with the application's font system: it ends before the application does.
    static const bool routineAdded = (qAddPostRoutine(stopTicker), true);
    Q_UNUSED(routineAdded);
    g_stop = false;
    g_ticker = std::thread(tickLoop);
}

double numberOf(const QJsonValue& v, bool* ok) {
    if (v.isDouble()) {
        *ok = true;
        return v.toDouble();
    }
    return v.toString().toDouble(ok);
}

void typed(const QString& sessionId, const QString& text) {
    auto it = sessions().find(sessionId);
    if (it == sessions().end()) return;
    it->typed = (it->typed + text).right(40);
}

// The text a named key types on a US layout with or without Shift; the name itself when it is
// one character; "\b" for Backspace; nothing for other keys.
QString keyNameText(const QString& name, bool shift) {
    static const QHash<QString, QPair<QChar, QChar>> keys = [] {
        QHash<QString, QPair<QChar, QChar>> m;
        const char* digits = ")!@#$%^&*(";
        for (int i = 0; i < 10; ++i) m.insert(QStringLiteral("VK_%1").arg(i), {QChar('0' + i), QChar(digits[i])});
        for (int i = 0; i < 26; ++i) m.insert(QStringLiteral("VK_%1").arg(QChar('A' + i)), {QChar('a' + i), QChar('A' + i)});
        m.insert(QStringLiteral("VK_SPACE"), {QChar(' '), QChar(' ')});
        m.insert(QStringLiteral("VK_MINUS"), {QChar('-'), QChar('_')});
        m.insert(QStringLiteral("VK_PLUS"), {QChar('='), QChar('+')});
        m.insert(QStringLiteral("VK_LBRACKET"), {QChar('['), QChar('{')});
        m.insert(QStringLiteral("VK_RBRACKET"), {QChar(']'), QChar('}')});
        m.insert(QStringLiteral("VK_BACKSLASH"), {QChar('\\'), QChar('|')});
        m.insert(QStringLiteral("VK_SEMICOLON"), {QChar(';'), QChar(':')});
        m.insert(QStringLiteral("VK_QUOTE"), {QChar('\''), QChar('"')});
        m.insert(QStringLiteral("VK_COMMA"), {QChar(','), QChar('<')});
        m.insert(QStringLiteral("VK_SLASH"), {QChar('/'), QChar('?')});
        m.insert(QStringLiteral("VK_BACK"), {QChar('\b'), QChar('\b')});
        return m;
    }();
    const auto it = keys.constFind(name);
    if (it != keys.constEnd()) return QString(shift ? it->second : it->first);
    if (name.size() == 1) {
        static const QString shifted = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?");
        static const QString base = QStringLiteral("`1234567890-=[]\\;',./");
        const int i = base.indexOf(name.at(0));
        return shift && i >= 0 ? QString(shifted.at(i)) : name;
    }
    return {};
}

// Appends what a key typed: printable text, or a Backspace that removes the last character.
void typedKey(const QString& sessionId, const QString& text) {
    if (text == QLatin1String("\b")) {
        auto it = sessions().find(sessionId);
        if (it != sessions().end()) it->typed.chop(1);
        return;
    }
    if (text.size() == 1 && text.at(0).isPrint()) typed(sessionId, text);
}

void stopTicker() {
    g_stop = true;
    g_tickWake.notify_all();
    if (g_ticker.joinable()) g_ticker.join();
}

}  // namespace

void stopPeerSimulation() { stopTicker(); }

void resetPeerSimulation() {
    sessions().clear();
    fileTransferSessions().clear();
    peerOptions().clear();
    cancelFileJobs();
    textures().clear();
}

void registerPeerOptionHandlers(QHash<QString, Handler>& h) {
    const Handler previous = h.value(QStringLiteral("session_get_option"));
    h["session_get_option"] = [previous](Core& core, const Call& call) {
        auto it = sessions().find(call.text(0));
        const QString peer = it != sessions().end() && !it->peerId.isEmpty() ? it->peerId : call.text(0);
        const auto options = peerOptions().constFind(peer);
        if (options != peerOptions().cend() && options->contains(call.text(1)))
            return Answer::of(options->value(call.text(1)));
        return previous ? previous(core, call) : Answer::of(QJsonValue());
    };
}

QStringList sessionsOfPeer(const QString& peerId) {
    QStringList ids;
    for (auto it = sessions().cbegin(); it != sessions().cend(); ++it)
        if (it->peerId == peerId) ids << it.key();
    return ids;
}

void registerPeerHandlers(QHash<QString, Handler>& h) {
    const Handler add = h.value(QStringLiteral("session_add_sync"));
    h["session_add_sync"] = [add](Core& core, const Call& call) {
        if (call.flag(2)) fileTransferSessions().insert(call.text(0));
        return add ? add(core, call) : Answer::of(QString());
    };
    auto startSession = [](Core& core, const Call& call) {
        const QString sessionId = call.text(0);
        core.addSessionStream(sessionId, call.port);
        // Only a session registered with session_add_sync (or joined) has a peer behind it.
        if (!core.knowsSession(sessionId)) return Answer::none();
        SimSession& s = sessions()[sessionId];
        s.peerId = call.text(1);
        // A display shown in a window of its own joins the session's captured displays.
        if (call.op == QLatin1String("session_start_with_displays")) {
            for (const QJsonValue& d : call.args.at(2).toArray())
                if (!s.shown.contains(d.toInt())) s.shown << d.toInt();
        }
        if (!s.live) advance(core, sessionId);
        ensureTicker();
        return Answer::none();
    };
    h["session_start"] = startSession;
    h["session_start_with_displays"] = startSession;
    h["session_login"] = [](Core& core, const Call& call) {
        const QString sessionId = call.text(0);
        auto it = sessions().find(sessionId);
        if (it == sessions().end() || it->live || !it->accepted || it->passwordOk) return Answer::of(QJsonValue());
        if (call.text(3) == peerConfig(core).value(QStringLiteral("password")).toString()) {
            it->passwordOk = true;
            // A password the user keeps goes, as its hash, to the main window's personal address
            // book, as the core does.
            if (call.flag(4)) {
                const QJsonObject sync{{"name", "sync_peer_hash_password_to_personal_ab"},
                                       {"id", it->peerId},
                                       {"hash", QString::fromLatin1(QCryptographicHash::hash(call.text(3).toUtf8(),
                                                                                             QCryptographicHash::Sha256).toHex())}};
                core.postGlobalEvent([](const QString& type) { return type == QLatin1String("main"); },
                                     QString::fromUtf8(QJsonDocument(sync).toJson(QJsonDocument::Compact)));
            }
            advance(core, sessionId);
        } else {
            post(core, sessionId, msgbox("re-input-password", "Connection Error", "Wrong Password"));
        }
        return Answer::of(QJsonValue());
    };
    h["session_send2fa"] = [](Core& core, const Call& call) {
        const QString sessionId = call.text(0);
        auto it = sessions().find(sessionId);
        if (it == sessions().end() || it->live || !it->passwordOk || it->twoFactorOk) return Answer::of(QJsonValue());
        if (call.text(1) == peerConfig(core).value(QStringLiteral("two_factor")).toString()) {
            it->twoFactorOk = true;
            advance(core, sessionId);
        } else {
            post(core, sessionId, msgbox("input-2fa", "2FA", "Wrong 2FA Code"));
        }
        return Answer::of(QJsonValue());
    };
    h["session_get_enable_trusted_devices"] = [](Core& core, const Call&) {
        return Answer::of(peerConfig(core).value(QStringLiteral("trusted_devices")).toBool(false));
    };
    auto elevate = [](Core&, const Call& call) {
        auto it = sessions().find(call.text(0));
        if (it != sessions().end() && it->live) it->elevationAt = after(1500);
        return Answer::of(QJsonValue());
    };
    h["session_elevate_direct"] = elevate;
    h["session_elevate_with_logon"] = elevate;
    h["session_peer_option"] = [](Core&, const Call& call) {
        auto it = sessions().find(call.text(0));
        const QString peer = it != sessions().end() && !it->peerId.isEmpty() ? it->peerId : call.text(0);
        peerOptions()[peer].insert(call.text(1), call.text(2));
        return Answer::of(QJsonValue());
    };
    // The texture handles: a pointer to the interface's KestrineTexture record; 0 forgets it.
    // Once the call returned, the ticker (which holds the same lock) never touches the old one.
    auto registerTexture = [](bool gpu) {
        return [gpu](Core&, const Call& call) {
            const qint64 display = call.number(1);
            const qint64 pointer = call.number(2);
            if (display < 0 || display > std::numeric_limits<int32_t>::max()) return Answer::of(QJsonValue());
            TextureSlots& slot = textures()[{call.text(0), int(display)}];
            (gpu ? slot.gpu : slot.pixelbuffer) = reinterpret_cast<KestrineTexture*>(quintptr(pointer));
            if (!slot.gpu && !slot.pixelbuffer) textures().remove({call.text(0), int(display)});
            else slot.announced = -1;
            return Answer::of(QJsonValue());
        };
    };
    h["session_register_pixelbuffer_texture"] = registerTexture(false);
    h["session_register_gpu_texture"] = registerTexture(true);
    h["session_close"] = [](Core& core, const Call& call) {
        fileTransferSessions().remove(call.text(0));
        // A closed session draws into no texture of the interface any more.
        for (auto t = textures().begin(); t != textures().end();) {
            if (t.key().first == call.text(0)) t = textures().erase(t);
            else ++t;
        }
        sessions().remove(call.text(0));
        core.removeSession(call.text(0));
        return Answer::of(QJsonValue());
    };
    h["session_send_mouse"] = [](Core&, const Call& call) {
        auto it = sessions().find(call.text(0));
        const QJsonObject msg = QJsonDocument::fromJson(call.text(1).toUtf8()).object();
        bool okX = false, okY = false;
        const double x = numberOf(msg.value(QStringLiteral("x")), &okX);
        const double y = numberOf(msg.value(QStringLiteral("y")), &okY);
        // Presses and releases carry "0", "0"; only moves say where the pointer is.
        const QString type = msg.value(QStringLiteral("type")).toString();
        const bool move = type.isEmpty();
        if (it != sessions().end() && (type == QLatin1String("down") || type == QLatin1String("up")))
            it->lastButton = type + QLatin1Char(' ') + msg.value(QStringLiteral("buttons")).toString();
        if (it != sessions().end() && type == QLatin1String("wheel"))
            it->wheel += msg.value(QStringLiteral("y")).toString().toInt();
        // The interface's own moves are not echoed as "cursor_position": a peer reports only
        // moves of its cursor that the interface did not make.
        if (it != sessions().end() && move && okX && okY) {
            it->pointerX = x;
            it->pointerY = y;
        }
        return Answer::of(QJsonValue());
    };
    // The displays the session shows from now on (its session id is the second argument).
    h["session_switch_display"] = [](Core& core, const Call& call) {
        auto it = sessions().find(call.text(1));
        if (it == sessions().end()) return Answer::of(QJsonValue());
        const qsizetype count = peerDisplays(core).size();
        QList<int> shown;
        for (const QJsonValue& d : call.args.at(2).toArray()) {
            const qint64 index = d.toInteger(-1);
            if (index >= 0 && index < count && !shown.contains(int(index))) shown << int(index);
        }
        if (shown.isEmpty()) return Answer::of(QJsonValue());
        it->shown = shown;
        // A peer without multi-session support moves its one capture and says where to.
        if (it->live && !supportsMultiUiSession(core)) postSwitchDisplay(core, call.text(1), shown.last());
        return Answer::of(QJsonValue());
    };
    h["session_input_string"] = [](Core&, const Call& call) {
        typed(call.text(0), call.text(1));
        return Answer::of(QJsonValue());
    };
    // Raw keys ("map" mode) carry the character they typed as their name.
    h["session_handle_ui_key_event"] = [](Core&, const Call& call) {
        if (call.flag(5)) typedKey(call.text(0), call.text(1));
        return Answer::of(QJsonValue());
    };
    // Named keys: a press (first down or repeat) of a key name typed on a US layout; shortcuts
    // (Alt, Control or Command held) type nothing.
    h["session_input_key"] = [](Core&, const Call& call) {
        const bool shortcut = call.flag(4) || call.flag(5) || call.flag(7);
        if ((call.flag(2) || call.flag(3)) && !shortcut) typedKey(call.text(0), keyNameText(call.text(1), call.flag(6)));
        return Answer::of(QJsonValue());
    };
    h["peer_get_default_sessions_count"] = [](Core&, const Call& call) {
        int count = 0;
        for (const SimSession& s : sessions()) count += s.peerId == call.text(0) ? 1 : 0;
        return Answer::of(count);
    };
    h["session_is_keyboard_mode_supported"] = [](Core&, const Call& call) {
        return Answer::of(call.text(1) == QLatin1String("map") || call.text(1) == QLatin1String("legacy"));
    };
}

// The peer's user writes in the chat: every live remote-desktop session (of the peer, when one
// is named) gets the text as the peer's message. The sessions reached (the state lock is held).
int peerSendChat(Core& core, const QString& peerId, const QString& message) {
    int reached = 0;
    for (auto it = sessions().cbegin(); it != sessions().cend(); ++it) {
        if (!it->live || (!peerId.isEmpty() && it->peerId != peerId) || isPortForwardSession(it.key())) continue;
        reached += core.postSessionEvent(it.key(), text(QJsonObject{{"name", "chat_client_mode"}, {"text", message}}));
    }
    return reached;
}

}  // namespace devcore
