/*
 * Holds two small helpers: a check for whether a window's first tab is selected, and the
 * fingerprint copy action, which reports through a toast.
 */
#include "ui/home/home_tab.h"

#include "models/windows/desktop_tab_controller.h"
#include "models/windows/common_core.h"
#include "foundation/spawn.h"
#include "ui/theme.h"
#include "foundation/translate.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/dialogs/toast.h"
#include "foundation/window_context.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

// ---- Home tab ----

bool isInHomePage(WindowContext& ctx) {
    const DesktopTabController* controller = ctx.tabController();
    // Without a tab controller the answer is false, and any tab other than the first also gives
    // false.
    return controller && controller->state().selected == 0;
}



void onCopyFingerprint(QWidget* anywhere, const QString& fingerprint) {
    // An empty fingerprint leaves the clipboard unchanged and only toasts "no fingerprints";
    // otherwise the toast shows the fingerprint above "Copied".
    if (fingerprint.isEmpty()) {
        showToast(anywhere, translate(QStringLiteral("no fingerprints")));
        return;
    }
    QGuiApplication::clipboard()->setText(fingerprint);
    showToast(anywhere, fingerprint + QLatin1Char('\n') + translate(QStringLiteral("Copied")));
}
