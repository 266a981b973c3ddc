/*
 * Draws every glyph code of the tab bar with QPainter paths and strokes, sized from the box it is
 * given, and wraps the drawing as pixmaps and icons. paintTabbarGlyph is the one drawing routine.
 * It fits a square into the box and picks a stroke width from the square's side, and each glyph
 * case either strokes thin lines or fills a path. The private path builders make the shapes with
 * more steps (gear, wrench, home). tabbarGlyphPixmap paints into a transparent pixmap at device
 * pixel ratio 2, and tabbarGlyphIcon builds a normal and a grey disabled state from it.
 */
#include "ui/windows/tabbar_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

using namespace tabbar_glyph;

// Lists exactly the codes that have a case in paintTabbarGlyph, where any other code falls to the
// default case and draws nothing. A new glyph needs a case in both places.
bool isKnownTabbarGlyph(uint glyph) {
    switch (glyph) {
    case kMinimize: case kMaximize: case kRestore: case kClose: case kAdd: case kSettings:
    case kDropDown: case kWarning: case kHomeFilled: case kHomeOutlined: case kWrenchFilled:
    case kWrenchOutlined: case kFolder: case kCheck: case kScreenShare: case kInfo: case kLaunch:
    case kMonitorFilled: case kMonitorOutlined: case kFileCopyFilled: case kFileCopyOutlined:
    case kForwardFilled: case kForwardOutlined:
        return true;
    default:
        return false;
    }
}

namespace {

// Outline of a gear inscribed in r: teeth are on the outer radius (half the width), gaps on the
// inner radius at 74% of it. With a side of 22, these radii are 11 and 8.14.
QPainterPath gearPath(const QRectF& r, int teeth) {
    const QPointF c = r.center();
    const double outer = r.width() / 2.0;
    const double inner = outer * 0.74;
    QPainterPath path;
    // Each tooth takes four points: indices 0 and 1 lie on the outer radius, 2 and 3 on the inner
    // one. With 8 teeth that is 32 steps of 11.25 degrees.
    const int steps = teeth * 4;
    for (int i = 0; i <= steps; ++i) {
        // The first angle is minus 90 degrees, so the first tooth starts at the top. Because the
        // loop runs to i == steps, the last point repeats the first one.
        const double a = 2 * M_PI * i / steps - M_PI / 2;
        const double rad = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        const QPointF p(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
        if (i == 0) path.moveTo(p);
        else path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// The shape is built around the origin, then the transform rotates it by 45 degrees about that
// origin and moves it to the box centre, 0.04 of the side lower.
QPainterPath wrenchPath(const QRectF& r) {
    // A wrench lying from bottom left to top right: a handle and an open jaw.
    const double s = r.width();
    QPainterPath handle;
    handle.addRoundedRect(QRectF(-s * 0.09, -s * 0.05, s * 0.18, s * 0.62), s * 0.09, s * 0.09);
    QPainterPath head;
    head.addEllipse(QPointF(0, -s * 0.18), s * 0.24, s * 0.24);
    QPainterPath jaw;
    jaw.addRect(QRectF(-s * 0.08, -s * 0.5, s * 0.16, s * 0.3));
    // The jaw rectangle overlaps the top of the head circle (which reaches up to -0.42 of the
    // side), so subtracting it opens a slot at that end.
    QPainterPath shape = handle.united(head).subtracted(jaw);
    QTransform t;
    t.translate(r.center().x(), r.center().y() + s * 0.04);
    t.rotate(45);
    return t.map(shape);
}

// Coordinates are fractions of the side from the box's top left. The roof apex is at 0.5/0.1, the
// eaves at 0.05 and 0.95, the walls at 0.18 and 0.82, and the door is cut from 0.4 to 0.6 up to
// height 0.64.
QPainterPath homePath(const QRectF& r) {
    const double s = r.width();
    const double x = r.left(), y = r.top();
    QPainterPath p;
    p.moveTo(x + s * 0.5, y + s * 0.1);
    p.lineTo(x + s * 0.95, y + s * 0.5);
    p.lineTo(x + s * 0.82, y + s * 0.5);
    p.lineTo(x + s * 0.82, y + s * 0.9);
    p.lineTo(x + s * 0.6, y + s * 0.9);
    p.lineTo(x + s * 0.6, y + s * 0.64);
    p.lineTo(x + s * 0.4, y + s * 0.64);
    p.lineTo(x + s * 0.4, y + s * 0.9);
    p.lineTo(x + s * 0.18, y + s * 0.9);
    p.lineTo(x + s * 0.18, y + s * 0.5);
    p.lineTo(x + s * 0.05, y + s * 0.5);
    p.closeSubpath();
    return p;
}

}  // namespace

void paintTabbarGlyph(QPainter& painter, uint glyph, const QRectF& boxIn, const QColor& color) {
    // Every case changes pen, brush or transform; save and restore keep those changes out of the
    // caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A non-square box is reduced to a centred square. For example, a 30x20 box gives a side of
    // 20, spanning x 5 to 25.
    const double side = std::min(boxIn.width(), boxIn.height());
    const QRectF box(boxIn.center().x() - side / 2, boxIn.center().y() - side / 2, side, side);
    // The width is one eleventh of the side, at least 1: a side of 22 gives 2, and a side of 8
    // gives 1 rather than 0.73.
    const double w = std::max(1.0, side / 11.0);  // stroke width of the thin glyphs
    QPen pen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Inset by half the stroke, so thin strokes drawn on `in` stay inside the box: with a side of
    // 22 and a stroke of 2, `in` is 20x20.
    const QRectF in = box.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    switch (glyph) {
    case kMinimize:
        painter.drawLine(QPointF(in.left(), box.center().y()), QPointF(in.right(), box.center().y()));
        break;
    case kMaximize:
        painter.drawRect(in.adjusted(side * 0.04, side * 0.04, -side * 0.04, -side * 0.04));
        break;
    case kRestore: {
        // The front window is shifted down and narrowed by o, which is 0.22 of the side (4.84 for
        // a side of 22). The back window is only the L of its top and right edges, ending at the
        // front window's right side.
        const double o = side * 0.22;
        const QRectF front(in.left(), in.top() + o, in.width() - o, in.height() - o);
        painter.drawRect(front);
        QPainterPath back;
        back.moveTo(in.left() + o, in.top() + o);
        back.lineTo(in.left() + o, in.top());
        back.lineTo(in.right(), in.top());
        back.lineTo(in.right(), in.bottom() - o);
        back.lineTo(front.right(), in.bottom() - o);
        painter.drawPath(back);
        break;
    }
    case kClose:
        painter.drawLine(in.topLeft(), in.bottomRight());
        painter.drawLine(in.topRight(), in.bottomLeft());
        break;
    case kAdd:
        painter.drawLine(QPointF(box.center().x(), in.top()), QPointF(box.center().x(), in.bottom()));
        painter.drawLine(QPointF(in.left(), box.center().y()), QPointF(in.right(), box.center().y()));
        break;
    case kSettings: {
        // Filled glyphs drop the pen and fill with the colour, so their size is the path's own,
        // with no stroke added.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath gear = gearPath(box, 8);
        QPainterPath hole;
        hole.addEllipse(box.center(), side * 0.16, side * 0.16);
        // The central hole, with a radius of 0.16 of the side, is cut out of the gear, not painted
        // over it, so the background shows through.
        painter.drawPath(gear.subtracted(hole));
        break;
    }
    case kDropDown: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath tri;
        tri.moveTo(box.left() + side * 0.2, box.top() + side * 0.36);
        tri.lineTo(box.right() - side * 0.2, box.top() + side * 0.36);
        tri.lineTo(box.center().x(), box.top() + side * 0.68);
        tri.closeSubpath();
        painter.drawPath(tri);
        break;
    }
    case kWarning: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath tri;
        tri.moveTo(box.center().x(), box.top() + side * 0.06);
        tri.lineTo(box.right() - side * 0.02, box.bottom() - side * 0.1);
        tri.lineTo(box.left() + side * 0.02, box.bottom() - side * 0.1);
        tri.closeSubpath();
        // The bar and the dot go into one path, and subtracting it leaves an exclamation mark cut
        // out of the filled triangle.
        QPainterPath bar;
        bar.addRoundedRect(QRectF(box.center().x() - side * 0.05, box.top() + side * 0.34, side * 0.1, side * 0.28),
                           side * 0.04, side * 0.04);
        bar.addEllipse(QPointF(box.center().x(), box.top() + side * 0.74), side * 0.06, side * 0.06);
        painter.drawPath(tri.subtracted(bar));
        break;
    }
    case kHomeFilled:
    case kHomeOutlined:
        // The outlined variant keeps the thin-stroke pen with no brush, and the filled one swaps
        // to brush only. Both draw the same path.
        if (glyph == kHomeFilled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
        }
        painter.drawPath(homePath(box));
        break;
    case kWrenchFilled:
    case kWrenchOutlined:
        if (glyph == kWrenchFilled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
        }
        painter.drawPath(wrenchPath(box));
        break;
    case kFolder: {
        QPainterPath p;
        // The body starts 0.12 of the side below the top of `in` and is 0.22 of the side shorter.
        // The tab rises along the first 38% of the width and slopes down to the lid at 48%.
        const double x = in.left(), y = in.top() + side * 0.12, ww = in.width(), hh = in.height() - side * 0.22;
        p.moveTo(x, y + hh);
        p.lineTo(x, y);
        p.lineTo(x + ww * 0.38, y);
        p.lineTo(x + ww * 0.48, y + hh * 0.16);
        p.lineTo(x + ww, y + hh * 0.16);
        p.lineTo(x + ww, y + hh);
        p.closeSubpath();
        painter.drawPath(p);
        break;
    }
    case kCheck: {
        QPainterPath p;
        // An open two-segment path; with no brush set, only its stroke shows.
        p.moveTo(in.left() + side * 0.05, box.center().y());
        p.lineTo(in.left() + side * 0.36, in.bottom() - side * 0.16);
        p.lineTo(in.right() - side * 0.02, in.top() + side * 0.18);
        painter.drawPath(p);
        break;
    }
    case kScreenShare: {
        // The screen takes the upper 66% of the height of `in`. Below it are a stand line and a
        // base line, and inside it an upward arrow about the screen centre.
        const QRectF screen(in.left(), in.top() + side * 0.06, in.width(), in.height() * 0.66);
        painter.drawRoundedRect(screen, side * 0.06, side * 0.06);
        painter.drawLine(QPointF(box.center().x() - side * 0.2, in.bottom()), QPointF(box.center().x() + side * 0.2, in.bottom()));
        painter.drawLine(QPointF(box.center().x(), screen.bottom()), QPointF(box.center().x(), in.bottom()));
        painter.drawLine(QPointF(box.center().x(), screen.center().y() + side * 0.12), QPointF(box.center().x(), screen.center().y() - side * 0.12));
        painter.drawLine(QPointF(box.center().x() - side * 0.1, screen.center().y() - side * 0.02),
                         QPointF(box.center().x(), screen.center().y() - side * 0.12));
        painter.drawLine(QPointF(box.center().x() + side * 0.1, screen.center().y() - side * 0.02),
                         QPointF(box.center().x(), screen.center().y() - side * 0.12));
        break;
    }
    case kInfo: {
        // Circle, stem and dot: the stem runs from 0.04 of the side above the centre to 0.24
        // below, and the dot, 0.2 above the centre, has a radius of 0.7 stroke widths so it
        // matches the stroke.
        painter.drawEllipse(in);
        painter.drawLine(QPointF(box.center().x(), box.center().y() - side * 0.04), QPointF(box.center().x(), box.center().y() + side * 0.24));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(box.center().x(), box.center().y() - side * 0.2), w * 0.7, w * 0.7);
        break;
    }
    case kLaunch: {
        QPainterPath p;
        // The box outline leaves the top-right corner open for the arrow, which runs from the
        // centre to that corner with two head strokes 0.3 of the side long.
        p.moveTo(box.center().x() - side * 0.05, in.top());
        p.lineTo(in.left(), in.top());
        p.lineTo(in.left(), in.bottom());
        p.lineTo(in.right(), in.bottom());
        p.lineTo(in.right(), box.center().y() + side * 0.05);
        painter.drawPath(p);
        painter.drawLine(QPointF(box.center().x(), box.center().y()), QPointF(in.right(), in.top()));
        painter.drawLine(QPointF(in.right() - side * 0.3, in.top()), QPointF(in.right(), in.top()));
        painter.drawLine(QPointF(in.right(), in.top()), QPointF(in.right(), in.top() + side * 0.3));
        break;
    }
    // Drawn on an 18-unit grid, scaled to the box.
    case kMonitorFilled:
    case kMonitorOutlined: {
        // Pen widths set after the scale are in grid units too, so they grow with the box: a side
        // of 36 scales by 2 and turns the 1.5 pen into 3 pixels. The restore at the end undoes the
        // translate and scale.
        painter.translate(box.topLeft());
        painter.scale(side / 18.0, side / 18.0);
        painter.setPen(QPen(color, 1.5));
        if (glyph == kMonitorFilled) painter.setBrush(color);
        painter.drawRoundedRect(QRectF(2, 3, 14, 9.5), 1.5, 1.5);
        painter.drawLine(QPointF(9, 12.5), QPointF(9, 15));
        painter.drawLine(QPointF(5.5, 15.5), QPointF(12.5, 15.5));
        break;
    }
    case kFileCopyFilled:
    case kFileCopyOutlined: {
        painter.translate(box.topLeft());
        painter.scale(side / 18.0, side / 18.0);
        QPen sheet(color, 1.6);
        sheet.setJoinStyle(Qt::RoundJoin);
        painter.setPen(sheet);
        QPainterPath back;
        // The back sheet is an open corner path; only the front sheet gets the brush in the filled
        // variant, drawn after it so it covers the back path's ends.
        back.moveTo(4, 12.5);
        back.lineTo(4, 3.5);
        back.quadTo(4, 2, 5.5, 2);
        back.lineTo(12, 2);
        painter.drawPath(back);
        if (glyph == kFileCopyFilled) painter.setBrush(color);
        painter.drawRoundedRect(QRectF(6.5, 4.5, 8.5, 11.5), 1.5, 1.5);
        break;
    }
    case kForwardFilled:
    case kForwardOutlined: {
        painter.translate(box.topLeft());
        painter.scale(side / 18.0, side / 18.0);
        QPainterPath arrow;
        arrow.moveTo(3, 6.5);
        arrow.lineTo(9.5, 6.5);
        arrow.lineTo(9.5, 3);
        arrow.lineTo(15.5, 9);
        arrow.lineTo(9.5, 15);
        arrow.lineTo(9.5, 11.5);
        arrow.lineTo(3, 11.5);
        arrow.closeSubpath();
        if (glyph == kForwardFilled) {
            // fillPath ignores the current pen, so the filled arrow has no outline; the outlined
            // one sets its own thinner pen.
            painter.fillPath(arrow, color);
        } else {
            painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(arrow);
        }
        break;
    }
    default:
        break;
    }
    painter.restore();
}

QPixmap tabbarGlyphPixmap(uint glyph, int size, const QColor& color) {
    // The ratio is fixed at 2 whatever the screen: a size of 16 makes a 32x32 pixmap, painted in
    // logical 0..16 coordinates.
    const qreal dpr = 2.0;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintTabbarGlyph(painter, glyph, QRectF(0, 0, size, size), color);
    return pixmap;
}

QIcon tabbarGlyphIcon(uint glyph, int size, const QColor& color) {
    QIcon icon;
    icon.addPixmap(tabbarGlyphPixmap(glyph, size, color), QIcon::Normal);
    QColor grey(Qt::gray);
    // The disabled state is the same glyph in plain grey, whatever colour the normal state has.
    icon.addPixmap(tabbarGlyphPixmap(glyph, size, grey), QIcon::Disabled);
    return icon;
}
