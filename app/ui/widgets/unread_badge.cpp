/*
 * Unread-message badges. A badge paints a filled circle with the count centred in it. It follows
 * an Observable<int>, hiding and repainting itself on each change. unreadTopRightBuilder lays a
 * 12-pixel badge over the upper-right corner of an icon inside a fixed-size box.
 */
#include "ui/widgets/unread_badge.h"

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

// ---- Badges ----

UnreadBadge::UnreadBadge(Observable<int>* count, int size, int fontSize, QWidget* parent)
    : QWidget(parent), _count(count), _size(size), _fontSize(fontSize) {
    setObjectName(QStringLiteral("unreadBadge"));
    // The translucent background lets whatever lies beneath show through outside the circle.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size, size);
    if (count) connect(count, &ObservableBase::changed, this, &UnreadBadge::refresh);
    // The first refresh settles visibility before the badge is first shown. A null or deleted
    // observable reads as 0, so the badge starts hidden.
    refresh();
}

int UnreadBadge::count() const { return _count ? _count->value() : 0; }

QSize UnreadBadge::sizeHint() const { return QSize(_size, _size); }

void UnreadBadge::refresh() {
    setVisible(count() >= 1);
    update();
}

void UnreadBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF4, 0x43, 0x36));
    p.drawEllipse(QRectF(0, 0, _size, _size));
    QFont f = font();
    // The count uses the widget's own font at the given pixel size, drawn on one line in the full
    // square.
    f.setPixelSize(_fontSize);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QString::number(count()));
}

QWidget* unreadMessageCountBuilder(Observable<int>* count, int size, int fontSize) {
    return new UnreadBadge(count, size, fontSize);
}

QWidget* unreadTopRightBuilder(Observable<int>* count, const QIcon& icon, int iconSize) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("unreadTopRight"));
    constexpr int kBadge = 12;
    // The box is widened and heightened by half a badge. With iconSize 24 it is 30 by 30: the icon
    // sits at (0, 6) and the badge at x = 24 + 6 - 12 = 18, y = 0, so the badge overlaps the
    // icon's corner by 6 pixels each way.
    box->setFixedSize(iconSize + kBadge / 2, iconSize + kBadge / 2);
    auto* iconLabel = new QLabel(box);
    iconLabel->setPixmap(icon.pixmap(iconSize, iconSize));
    iconLabel->setGeometry(0, kBadge / 2, iconSize, iconSize);
    auto* badge = new UnreadBadge(count, kBadge, 8, box);
    badge->move(iconSize + kBadge / 2 - kBadge, 0);
    // Raising the badge paints it above the icon label, which was created first.
    badge->raise();
    return box;
}
