/*
 * A box whose zero-margin layout shows the view given to setView, so the view fills the box; a
 * later view deletes and replaces the earlier one.
 */
#include "ui/widgets/future_box.h"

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

// ---- Views of a future ----

FutureBox::FutureBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("futureBox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void FutureBox::setView(QWidget* view) {
    // A null view leaves the current one in place.
    if (!view) return;
    // Deleting the old view also takes it out of the layout before the new one is added.
    delete _view;
    _view = view;
    layout()->addWidget(view);
}
