#pragma once
// Wrapped text with an ellipsis, for the home page's cards.

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace home_ui {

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

}  // namespace home_ui
