/*
 * Supplies the dialog look: whether a widget counts as dark, one-colour line icons drawn from
 * small built-in SVG bodies, and the radio button style sheet. A caller decides dark or light once
 * with isDark and passes the result to the colour helpers declared beside it. Icons go from a name
 * through the drawings table, get their colour filled in, and are rendered by QSvgRenderer into a
 * transparent pixmap; icon bundles a 1x and a 2x rendering of the same drawing.
 */
#include "ui/dialogs/dialog_style.h"

#include "ui/theme.h"
#include "foundation/window_context.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QWidget>

namespace dialogstyle {

bool isDark(const QWidget* widget) {
    // A window with its own context follows its theme mode; anything else goes by its palette.
    if (widget && WindowContext::of(widget)) return MyTheme::of(widget).dark;
    // A null widget falls back to a default-constructed palette, so it is judged by the
    // application's default window colour.
    const QPalette pal = widget ? widget->palette() : QPalette();
    // Lightness runs from 0 to 255, so the cut at 128 splits it in half: a window colour with
    // lightness 40 counts as dark, one with 230 as light.
    return pal.color(QPalette::Window).lightness() < 128;
}

namespace {

// 24 by 24 drawings; "C" stands for the icon's colour.
const QHash<QString, QString>& drawings() {
    // Built once on first use and shared by every later call; each body is meant to sit inside a 0
    // 0 24 24 viewBox.
    static const QHash<QString, QString> d = {
        {QStringLiteral("info"),
         QStringLiteral("<circle cx='12' cy='12' r='10' fill='C'/>"
                        "<rect x='10.9' y='10.2' width='2.2' height='7.2' rx='1' fill='#fff'/>"
                        "<circle cx='12' cy='7.3' r='1.35' fill='#fff'/>")},
        {QStringLiteral("cancel"),
         QStringLiteral("<circle cx='12' cy='12' r='10' fill='C'/>"
                        "<path d='M8.3 8.3l7.4 7.4M15.7 8.3l-7.4 7.4' stroke='#fff' stroke-width='2.2' "
                        "stroke-linecap='round'/>")},
        {QStringLiteral("check"),
         QStringLiteral("<circle cx='12' cy='12' r='10' fill='C'/>"
                        "<path d='M7.4 12.4l3.1 3.1 6.1-6.4' stroke='#fff' stroke-width='2.2' fill='none' "
                        "stroke-linecap='round' stroke-linejoin='round'/>")},
        {QStringLiteral("hourglass"),
         QStringLiteral("<path d='M6 2h12v5.5L13.5 12 18 16.5V22H6v-5.5L10.5 12 6 7.5z' fill='none' stroke='C' "
                        "stroke-width='2' stroke-linejoin='round'/>"
                        "<path d='M8.5 20v-2.6L12 14l3.5 3.4V20z' fill='C'/>")},
        {QStringLiteral("shield"),
         QStringLiteral("<path d='M12 1.5 3.5 5.2v5.9c0 5.3 3.6 10.2 8.5 11.4 4.9-1.2 8.5-6.1 8.5-11.4V5.2z' fill='C'/>"
                        "<circle cx='12' cy='9.4' r='2.6' fill='#fff'/>"
                        "<path d='M7.6 16.4c.9-1.9 2.6-2.9 4.4-2.9s3.5 1 4.4 2.9c-1.2 1.5-2.7 2.6-4.4 3.1-1.7-.5-3.2-1.6-4.4-3.1z' "
                        "fill='#fff'/>")},
        {QStringLiteral("lock"),
         QStringLiteral("<rect x='5' y='10' width='14' height='11' rx='2' fill='none' stroke='C' stroke-width='1.8'/>"
                        "<path d='M8.2 10V7.3a3.8 3.8 0 0 1 7.6 0V10' fill='none' stroke='C' stroke-width='1.8'/>"
                        "<circle cx='12' cy='15.5' r='1.6' fill='C'/>")},
        {QStringLiteral("visibility"),
         QStringLiteral("<path d='M1.8 12S5.5 5 12 5s10.2 7 10.2 7S18.5 19 12 19 1.8 12 1.8 12z' fill='none' "
                        "stroke='C' stroke-width='1.8' stroke-linejoin='round'/>"
                        "<circle cx='12' cy='12' r='3.2' fill='C'/>")},
        {QStringLiteral("visibility_off"),
         QStringLiteral("<path d='M1.8 12S5.5 5 12 5s10.2 7 10.2 7S18.5 19 12 19 1.8 12 1.8 12z' fill='none' "
                        "stroke='C' stroke-width='1.8' stroke-linejoin='round'/>"
                        "<circle cx='12' cy='12' r='3.2' fill='C'/>"
                        "<path d='M3.5 3.5l17 17' stroke='C' stroke-width='2' stroke-linecap='round'/>")},
        {QStringLiteral("close"),
         QStringLiteral("<path d='M6.5 6.5l11 11M17.5 6.5l-11 11' stroke='C' stroke-width='2.2' stroke-linecap='round'/>")},
        {QStringLiteral("done"),
         QStringLiteral("<path d='M4.8 12.6l4.6 4.6L19.2 7.4' fill='none' stroke='C' stroke-width='2.2' "
                        "stroke-linecap='round' stroke-linejoin='round'/>")},
        {QStringLiteral("person"),
         QStringLiteral("<circle cx='12' cy='8.3' r='3.9' fill='none' stroke='C' stroke-width='1.8'/>"
                        "<path d='M4.6 20.4c0-4.1 3.3-6.4 7.4-6.4s7.4 2.3 7.4 6.4' fill='none' stroke='C' "
                        "stroke-width='1.8' stroke-linecap='round'/>")},
        {QStringLiteral("warning"),
         QStringLiteral("<path d='M12 2.6 1.4 21h21.2z' fill='C' stroke='C' stroke-width='1.2' stroke-linejoin='round'/>"
                        "<rect x='10.95' y='9' width='2.1' height='6.6' rx='1' fill='#fff'/>"
                        "<circle cx='12' cy='18.1' r='1.25' fill='#fff'/>")},
        {QStringLiteral("expand_more"),
         QStringLiteral("<path d='M7 9.5l5 5 5-5' fill='none' stroke='C' stroke-width='2' stroke-linecap='round' "
                        "stroke-linejoin='round'/>")},
    };
    return d;
}

}  // namespace

QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal dpr) {
    // The backing store is in device pixels while drawing stays in logical ones: size 24 at dpr
    // 2.0 gives a 48 by 48 pixmap that reports itself as 24 by 24.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    const QString body = drawings().value(name);
    // An unknown name yields the fully transparent pixmap of the requested size rather than a null
    // one.
    if (body.isEmpty()) return pm;
    QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>%1</svg>").arg(body);
    // Only the quoted attribute value 'C' is replaced, so letters inside path data are untouched;
    // HexRgb drops alpha, which is applied below instead.
    svg.replace(QStringLiteral("'C'"), QStringLiteral("'%1'").arg(color.name(QColor::HexRgb)));
    QSvgRenderer renderer(svg.toUtf8());
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // SVG gets an opaque #rrggbb colour, so a translucent colour's alpha is carried by the
    // painter's opacity, e.g. alpha 128 paints the whole icon at about 50 percent.
    p.setOpacity(color.alphaF());
    // The target rectangle is in logical units; the device pixel ratio set above scales it to the
    // full pixmap.
    renderer.render(&p, QRectF(0, 0, size, size));
    return pm;
}

QIcon icon(const QString& name, const QColor& color, int size) {
    QIcon out;
    // Two renderings let QIcon choose the sharper one for a high-density screen instead of scaling
    // a 1x pixmap up.
    out.addPixmap(iconPixmap(name, color, size, 1.0));
    out.addPixmap(iconPixmap(name, color, size, 2.0));
    return out;
}

QString radioStyleSheet() {
    // Both states keep the same 16 px outer size (12 + 2 × 2 unchecked, 8 + 4 × 2 checked), so the
    // indicator does not shift when toggled, and the 8 px radius keeps it round.
    return QStringLiteral("QRadioButton::indicator { width: 12px; height: 12px; border-radius: 8px;"
                          " border: 2px solid #8A8A8E; background: transparent; }"
                          "QRadioButton::indicator:checked { width: 8px; height: 8px; border: 4px solid %1;"
                          " background: transparent; }")
        .arg(accent().name());
}

}  // namespace dialogstyle
