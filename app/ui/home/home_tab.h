#pragma once
// The home-tab test and the fingerprint copy action.

#include "foundation/observable.h"
#include "foundation/spawn.h"
#include "ui/pictures.h"

#include <QDebug>
#include <QPointer>

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class QLabel;
class WindowContext;

// ---- Home tab ----

// The window's tab controller has its first tab selected (false without a controller).
bool isInHomePage(WindowContext& ctx);

// Copies a non-empty fingerprint and toasts it with "Copied"; an empty one toasts "no fingerprints".
void onCopyFingerprint(QWidget* anywhere, const QString& fingerprint);
