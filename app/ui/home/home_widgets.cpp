/*
 * Small builders shared by the home page: colour and font helpers, labels with a stylesheet
 * colour, icons drawn with a pen on a 24-unit grid, the logo, rounded cards and the feature card.
 * Every colour reaches Qt through rgba, which turns a QColor into the stylesheet form these
 * widgets use.
 */
#include "ui/home/home_widgets.h"

#include "ui/home/elided_text.h"

#include "ui/builders.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace home_ui {

QString rgba(const QColor& c) {
    // Alpha is written as an integer from 0 to 255, for example white(0.62) gives alpha 158 and
    // the text "rgba(255,255,255,158)".
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QColor white(double opacity) {
    QColor c(Qt::white);
    c.setAlphaF(opacity);
    return c;
}

QFont pxFont(int pixelSize, int weight) {
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QLabel* label(const QString& text, const QFont& f, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(f);
    // The transparent background lets the card or gradient behind the label show through.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(color)));
    return l;
}

QPixmap homeIcon(const QString& name, const QColor& color, int size, qreal dpr) {
    // The pixmap has dpr times the requested pixels; for size 18 at ratio 2 it is 36 by 36 pixels
    // and shows as 18 by 18.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing uses 24-unit coordinates scaled to the size, so at size 18 the scale is 0.75 and
    // the 1.8-unit pen is 1.35 px wide; a name not matched below yields a fully transparent icon.
    p.scale(size / 24.0, size / 24.0);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("badge")) {
        p.drawRoundedRect(QRectF(3, 6, 18, 13), 2, 2);
        p.drawRoundedRect(QRectF(9.5, 3, 5, 4), 1, 1);
        p.drawEllipse(QPointF(8.5, 12), 2, 2);
        p.drawLine(QPointF(13, 11), QPointF(18, 11));
        p.drawLine(QPointF(13, 14.5), QPointF(17, 14.5));
        p.drawLine(QPointF(6, 16.5), QPointF(11, 16.5));
    } else if (name == QLatin1String("copy")) {
        p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(16, 5), QPointF(16, 4.5), QPointF(14.5, 3), QPointF(5.5, 3), QPointF(4, 4.5),
                                  QPointF(4, 15.5), QPointF(5.5, 17), QPointF(6, 17)}));
    } else if (name == QLatin1String("lock")) {
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
        QPainterPath shackle;
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 7.5);
        // arcTo takes degrees: starting at 180 and sweeping -180 draws the top half of the
        // ellipse, which forms the shackle's arch.
        shackle.arcTo(QRectF(8, 3, 8, 9), 180, -180);
        shackle.lineTo(16, 10.5);
        p.drawPath(shackle);
        p.drawLine(QPointF(12, 14.5), QPointF(12, 17));
    } else if (name == QLatin1String("settings")) {
        p.drawEllipse(QPointF(12, 12), 3, 3);
        QPainterPath gear;
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(12, 12);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, -6.5), QPointF(0, -9));
            p.restore();
        }
        p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
    } else if (name == QLatin1String("touch")) {
        // A pointing finger with the rings of a tap.
        p.drawArc(QRectF(5, 2, 10, 10), 20 * 16, 140 * 16);
        QPainterPath hand;
        hand.moveTo(8.5, 21);
        hand.lineTo(6, 15.5);
        hand.quadTo(5.3, 13.8, 7, 13.6);
        hand.lineTo(8.8, 15);
        hand.lineTo(8.8, 8);
        hand.quadTo(10, 6.2, 11.2, 8);
        hand.lineTo(11.2, 12.4);
        hand.lineTo(16.8, 13.4);
        hand.quadTo(18.6, 13.9, 18.3, 15.8);
        hand.lineTo(17.3, 21);
        p.drawPath(hand);
    } else if (name == QLatin1String("support")) {
        // A headset with its microphone.
        p.drawArc(QRectF(4.5, 3.5, 15, 15), 0, 180 * 16);
        p.drawRoundedRect(QRectF(3.5, 11, 3.5, 5.5), 1.2, 1.2);
        p.drawRoundedRect(QRectF(17, 11, 3.5, 5.5), 1.2, 1.2);
        QPainterPath mic;
        mic.moveTo(18.8, 16.5);
        mic.quadTo(18.8, 20.5, 14, 20.5);
        p.drawPath(mic);
        p.drawEllipse(QPointF(12.8, 20.5), 1.2, 1.2);
        p.drawEllipse(QPointF(12, 11.5), 2.6, 2.6);
    } else if (name == QLatin1String("info")) {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 7.8), 1.2, 1.2);
    }
    return pm;
}

QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFixedSize(size, size);
    // The icon is always drawn at ratio 2.0, whatever the screen's ratio.
    l->setPixmap(homeIcon(name, color, size, 2.0));
    l->setStyleSheet(QStringLiteral("background: transparent;"));
    return l;
}

QPixmap logo(int width, int height) {
    // The icon is loaded at twice the larger side and scaled to fit twice the box while keeping
    // its aspect; for 154 by 118 it loads at 308 and fits within 308 by 236.
    QPixmap pm = loadIcon(std::max(width, height) * 2);
    return pm.scaled(QSize(width, height) * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QLabel* logoLabel(int width, int height, QWidget* parent) {
    auto* l = new QLabel(parent);
    QPixmap pm = logo(width, height);
    // Ratio 2 makes the double-size pixmap show at the label's logical size.
    pm.setDevicePixelRatio(2.0);
    l->setPixmap(pm);
    l->setFixedSize(width, height);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("background: transparent;"));
    return l;
}

// A dark card with a rounded border.
QFrame* card(const QString& objectName, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(objectName);
    // The rule is limited to the frame's own object name, because a stylesheet also applies to
    // child widgets, whose labels would otherwise get the card's border.
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                         .arg(objectName, rgba(kCard), rgba(kBorder)));
    return f;
}

QWidget* featureCard(const QString& icon, const QString& title, const QString& body) {
    QFrame* c = card(QStringLiteral("homeFeatureCard"));
    // The fixed size is also the card's size hint, which the flow layout uses to place and wrap
    // the cards.
    c->setFixedSize(220, 126);
    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(16, 14, 16, 12);
    v->setSpacing(6);
    v->addWidget(iconLabel(icon, kAmber, 23));
    v->addWidget(label(title, pxFont(14, QFont::Bold), Qt::white));
    // The body shows at most three lines and ends with an ellipsis when the text goes on; its
    // tooltip holds the full text.
    auto* b = new ElidedText(body, pxFont(12), white(0.62), 3);
    b->setObjectName(QStringLiteral("homeFeatureBody"));
    v->addWidget(b, 1);
    return c;
}

}  // namespace home_ui
