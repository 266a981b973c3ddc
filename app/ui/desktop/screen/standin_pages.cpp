/*
 * Builds plain centred pages. `page` stacks an optional logo, a bold heading and an optional
 * word-wrapped detail line between stretches. makeSessionScreenStandIn uses it for a session
 * screen, with the title as the heading and the formatted peer id as the detail.
 */
#include "ui/desktop/screen/standin_pages.h"

#include "ui/theme.h"
#include "models/uri_links.h"
#include "foundation/window_context.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

QWidget* page(const QString& objectName, QWidget* parent, const QString& heading, const QString& detail,
              bool logo) {
    auto* w = new QWidget(parent);
    w->setObjectName(objectName);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(12);
    // Stretch factors 1 above and 2 below place the block above centre, with a third of the free
    // height over it.
    layout->addStretch(1);
    if (logo) {
        auto* icon = new QLabel(w);
        icon->setPixmap(QPixmap(QStringLiteral(":/assets/pallisant_logo.png"))
                            .scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        icon->setAlignment(Qt::AlignCenter);
        layout->addWidget(icon);
    }
    auto* title = new QLabel(heading, w);
    title->setObjectName(QStringLiteral("standInTitle"));
    QFont f = title->font();
    f.setPixelSize(22);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // With an empty detail no label is added, so the heading stands alone.
    if (!detail.isEmpty()) {
        auto* text = new QLabel(detail, w);
        text->setObjectName(QStringLiteral("standInDetail"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        QFont tf = text->font();
        tf.setPixelSize(15);
        text->setFont(tf);
        layout->addWidget(text);
    }
    layout->addStretch(2);
    return w;
}

}  // namespace

QWidget* makeSessionScreenStandIn(WindowContext* ctx, const QString& title, const QJsonObject& params, QWidget* parent) {
    // The context is unused; the page reads only "id" from the parameters.
    Q_UNUSED(ctx);
    return page(QStringLiteral("sessionScreen"), parent, title, formatID(params.value(QStringLiteral("id")).toString()), false);
}
