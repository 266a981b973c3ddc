/*
 * Lays the model's rows out as a two-column table, with labels right-aligned against the middle
 * gap and values left-aligned after it. The constructor and every `changed` signal of the model
 * run refresh, which shows or hides the widget and resizes it to sizeHint. sizeHint and paintEvent
 * share columnWidth and lineHeight, so the painted boxes fill exactly the size given. A text wider
 * than its column is drawn scaled down rather than clipped.
 */
#include "ui/display/quality_monitor.h"

#include "models/display/quality_monitor_model.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

QFont panelFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(14);
    return f;
}

}  // namespace

QualityMonitor::QualityMonitor(QualityMonitorModel* model, QWidget* parent) : QWidget(parent), _model(model) {
    setObjectName(QStringLiteral("qualityMonitor"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(panelFont(font()));
    // _model is a QPointer, so once the model is destroyed sizeHint and paintEvent see null and
    // report zero size and draw nothing.
    if (_model) connect(_model, &QualityMonitorModel::changed, this, [this] { refresh(); });
    refresh();
}

int QualityMonitor::lineHeight() const { return QFontMetrics(font()).height(); }

int QualityMonitor::columnWidth() const {
    // Two equal columns as wide as the widest text, within the panel's 200 pixels.
    const QFontMetrics fm(font());
    int widest = 0;
    if (_model) {
        for (const auto& [label, value] : _model->data.rows())
            widest = std::max({widest, fm.horizontalAdvance(label), fm.horizontalAdvance(value)});
    }
    // Example: with the 200-pixel limit, 8-pixel margins and an 8-pixel gap, the cap is (200 - 16
    // - 8) / 2 = 88, so the whole panel is at most 2*8 + 2*88 + 8 = 200 wide.
    return std::min(widest, (kMaxWidth - 2 * kMargin - kGap) / 2);
}

QSize QualityMonitor::sizeHint() const {
    // Hidden or without a model the hint is 0 x 0; otherwise six rows at a 17-pixel line height
    // give 16 + 102 = 118 pixels of height.
    if (!_model || !_model->show) return QSize(0, 0);
    const int rows = static_cast<int>(_model->data.rows().size());
    return QSize(2 * kMargin + 2 * columnWidth() + kGap, 2 * kMargin + rows * lineHeight());
}

void QualityMonitor::refresh() {
    const bool shown = _model && _model->show;
    setVisible(shown);
    // resize applies the new size at once, and updateGeometry lets any layout holding the panel
    // read the new hint.
    resize(sizeHint());
    updateGeometry();
    update();
}

void QualityMonitor::paintEvent(QPaintEvent*) {
    if (!_model || !_model->show) return;
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kBackground));
    p.setRenderHint(QPainter::TextAntialiasing);
    const int col = columnWidth();
    const int line = lineHeight();
    const QFontMetricsF fm(font());
    // One line each, shrunk to fit its column when it is wider.
    auto drawFitted = [&](const QString& text, const QRectF& box, Qt::Alignment align, QColor color) {
        const double w = fm.horizontalAdvance(text);
        p.save();
        p.setPen(color);
        // The w > 0 test keeps the division off an empty width. Example: a 110-pixel text in an
        // 88-pixel box gives s = 0.8, scaled about the midpoint of the aligned edge so a label
        // stays flush with the gap and a value with its left edge.
        if (w > box.width() && w > 0) {
            const double s = box.width() / w;
            const QPointF anchor = (align & Qt::AlignRight) ? QPointF(box.right(), box.center().y())
                                                            : QPointF(box.left(), box.center().y());
            p.translate(anchor);
            p.scale(s, s);
            p.translate(-anchor);
            // The text is laid out at full width in a box that ends or starts at the anchor; the
            // scaling then shrinks that box onto the column.
            const QRectF wide = (align & Qt::AlignRight) ? QRectF(box.right() - w, box.top(), w, box.height())
                                                        : QRectF(box.left(), box.top(), w, box.height());
            p.drawText(wide, static_cast<int>(align | Qt::AlignVCenter), text);
        } else {
            p.drawText(box, static_cast<int>(align | Qt::AlignVCenter), text);
        }
        p.restore();
    };
    const auto rows = _model->data.rows();
    for (int i = 0; i < rows.size(); ++i) {
        const double top = kMargin + i * line;
        const QRectF labelBox(kMargin, top, col, line);
        // The value column is measured from the right edge, so at the hinted width it starts at
        // kMargin + col + kGap.
        const QRectF valueBox(width() - kMargin - col, top, col, line);
        drawFitted(rows[i].first, labelBox, Qt::AlignRight, QColor::fromRgba(kLabelColor));
        // Only the row whose label is exactly "Delay" gets its own value colour; every other value
        // is white.
        const QColor valueColor = rows[i].first == QStringLiteral("Delay") ? QColor::fromRgba(kDelayColor) : QColor(Qt::white);
        drawFitted(rows[i].second, valueBox, Qt::AlignLeft, valueColor);
    }
}
