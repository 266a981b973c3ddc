#pragma once
// A ScriptedKestrine whose window-layer operations answer from in-memory values: local and
// per-peer UI options, build flags, the restore switch, displays and the input source. Anything
// else a test needs it scripts on `kestrine` itself; unscripted operations still fail.

#include "bridge/scripted_kestrine.h"

#include <QHash>
#include <QStringList>

class WindowCoreScript {
public:
    WindowCoreScript();

    ScriptedKestrine kestrine;

    QHash<QString, QString> localUi;
    QHash<QString, QHash<QString, QString>> peerUi;  // peer id -> key -> value
    QString restoreDisabled;
    bool incomingOnly = false;
    bool outgoingOnly = false;
    QString name = QStringLiteral("Pallisant Remote");
    bool wayland = false;
    QString displayText;
    QString inputSource = QStringLiteral("Input source 1");
    QStringList log;  // "setLocalUiOption key", "setInputSource id value" ...
};
