#pragma once
// A session bundle on a scripted core for the toolbar menu models: peer "peer1", a manual clock,
// window state, and helpers that give the peer its displays, resolutions and permissions. The
// core answers the operations the menus read from values a test sets; the calls they make are
// recorded by the core.

#include "bridge/scripted_kestrine.h"
#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/session/model.h"
#include "models/session/peer_info.h"

#include <QHash>
#include <QSizeF>
#include <memory>

struct ToolbarSession {
    WindowContext ctx;
    ScriptedKestrine core;
    ManualClock clock;
    std::unique_ptr<FFI> ffi;

    QString viewStyle = QStringLiteral("adaptive");
    QString scrollStyle = QStringLiteral("scrollauto");
    QString keyboardMode = QStringLiteral("map");
    QStringList supportedModes{QStringLiteral("legacy"), QStringLiteral("map"), QStringLiteral("translate")};
    QString inputSources;
    QString mainDisplay;
    QString individualWindows;
    QHash<QString, QString> userDefaults;
    QSizeF window{1600, 900};
    double ratio = 1;

    ToolbarSession();
    ~ToolbarSession();

    static const QString kPeer;
    FfiModel& model() { return *ffi->ffiModel; }
    PeerInfo& pi() { return ffi->ffiModel->pi; }
    // `count` displays of w x h side by side (x = i * w), the current one `current`; the
    // session's rectangle is the current display (or all of them for -1).
    void setDisplays(int count, int w = 1920, int h = 1080, int current = 0);
    void setResolutions(const QList<Resolution>& list) { pi().resolutions = list; }
    void setPermission(const QString& key, bool value) { model().permissions()[key] = value; }
    // Runs queued work.
    static void settle();
};
