#pragma once
// The building blocks of the receive-only home page and its set-password dialog, in the page's
// own dark colours whatever the window theme: colours, fonts, labels, line icons, the logo,
// cards, and five small widgets (a wrapping row layout, the gradient area, the left panel, a
// clickable area and wrapped text with an ellipsis).

#include "ui/theme.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLinearGradient>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <functional>

namespace home_ui {

inline const QColor kAmber = MyTheme::brand().accent;
inline const QColor kNearBlack = MyTheme::brand().ink;
inline const QColor kPanel = MyTheme::brand().ink;
inline const QColor kCard = QColor::fromRgba(0xFF171B22);
inline const QColor kBorder = QColor::fromRgba(0xFF2D3340);
inline const QColor kGreen = QColor::fromRgba(0xFF2FD27A);
inline const QColor kErrorRed = QColor::fromRgba(0xFFE0525E);
inline const QColor kGrey = QColor::fromRgba(0xFF8A909C);

QString rgba(const QColor& c);
QColor white(double opacity);
QFont pxFont(int pixelSize, int weight = QFont::Normal);
QLabel* label(const QString& text, const QFont& f, const QColor& color, QWidget* parent = nullptr);
// The page's line icons ("badge", "copy", "lock", "settings", "touch", "support", "info"), drawn
// in one colour.
QPixmap homeIcon(const QString& name, const QColor& color, int size, qreal dpr);
QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent = nullptr);
QPixmap logo(int width, int height);
QLabel* logoLabel(int width, int height, QWidget* parent = nullptr);
// A dark card with a rounded border.
QFrame* card(const QString& objectName, QWidget* parent = nullptr);

// A row layout that wraps its items onto further runs.
class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget* parent, int spacing) : QLayout(parent), _spacing(spacing) { setContentsMargins(0, 0, 0, 0); }
    ~FlowLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { _items.append(item); }
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int i) const override { return _items.value(i); }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < _items.size() ? _items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override {
        QSize s;
        for (QLayoutItem* item : _items) s = s.expandedTo(item->minimumSize());
        return s;
    }

private:
    int arrange(const QRect& rect, bool apply) const {
        int x = rect.x(), y = rect.y(), lineHeight = 0;
        for (QLayoutItem* item : _items) {
            const QSize size = item->sizeHint();
            if (x > rect.x() && x + size.width() > rect.right() + 1) {
                x = rect.x();
                y += lineHeight + _spacing;
                lineHeight = 0;
            }
            if (apply) item->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + _spacing;
            lineHeight = std::max(lineHeight, size.height());
        }
        return y + lineHeight - rect.y();
    }
    QList<QLayoutItem*> _items;
    int _spacing;
};

// The right area's dark diagonal gradient.
class GradientArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, QColor::fromRgba(0xFF1B202A));
        g.setColorAt(1, QColor::fromRgba(0xFF0C0E12));
        p.fillRect(rect(), g);
    }
};

// The left panel: the page background with a one-pixel border on its right.
class LeftPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kPanel);
        p.fillRect(QRect(width() - 1, 0, 1, height()), kBorder);
    }
};

// A clickable row (the settings link, the copy icon).
class TapArea : public QWidget {
public:
    TapArea(std::function<void()> onTap, QWidget* parent = nullptr) : QWidget(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

// Wrapped text of at most `maxLines` lines; the last shown line ends with an ellipsis when the
// text goes on.
class ElidedText : public QWidget {
public:
    ElidedText(QString text, const QFont& f, QColor color, int maxLines, QWidget* parent = nullptr)
        : QWidget(parent), _text(std::move(text)), _color(std::move(color)), _maxLines(maxLines) {
        setFont(f);
        setMinimumHeight(QFontMetrics(f).lineSpacing() * maxLines);
        setToolTip(_text);
    }
    // The lines as shown at the given width.
    QStringList lines(int width) const {
        const QFontMetrics fm(font());
        QStringList out;
        QString rest = _text.simplified();
        while (!rest.isEmpty() && out.size() < _maxLines) {
            if (out.size() == _maxLines - 1) {
                out << fm.elidedText(rest, Qt::ElideRight, width);
                break;
            }
            int cut = rest.size();
            while (cut > 0 && fm.horizontalAdvance(rest.left(cut)) > width) {
                const int space = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
                cut = space > 0 ? space : cut - 1;
            }
            if (cut <= 0) cut = 1;
            out << rest.left(cut);
            rest = rest.mid(cut).trimmed();
        }
        return out;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(_color);
        p.setFont(font());
        const QFontMetrics fm(font());
        int y = fm.ascent();
        for (const QString& line : lines(width())) {
            p.drawText(0, y, line);
            y += fm.lineSpacing();
        }
    }

private:
    QString _text;
    QColor _color;
    int _maxLines;
};

// A card of the right area: icon, title and at most three lines of text.
QWidget* featureCard(const QString& icon, const QString& title, const QString& body);

}  // namespace home_ui
