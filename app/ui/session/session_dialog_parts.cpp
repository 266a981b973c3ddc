/*
 * Builds the widgets that the session dialogs share: titles, check boxes, tips, OK and Cancel
 * buttons, plus helpers that refit a dialog and close the selected tab. ElidedTipLabel keeps the
 * whole text in _full and in its tooltip, and works out the shown, cut text from the width.
 * heightForWidth and resizeEvent both go through elidedFor, so the height a layout reserves
 * matches the lines actually shown. refitDialog walks from a widget up to the overlay mask so that
 * each layout on the way recomputes its size.
 */
#include "ui/session/session_dialog_parts.h"

#include "foundation/translate.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/dialogs/msgbox.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/widgets/plain_text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QResizeEvent>
#include <QTextLayout>

namespace sessiondialogs {

QWidget* titleRow(const QString& iconName, const QString& textKey, const QColor& iconColor) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("sessionDialogTitle"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    if (!iconName.isEmpty()) {
        auto* icon = new QLabel;
        icon->setObjectName(QStringLiteral("sessionDialogTitleIcon"));
        icon->setProperty("iconName", iconName);
        // An invalid colour, which is the default QColor(), falls back to the accent; the 26 px
        // pixmap at scale 2.0 matches the fixed label size.
        icon->setPixmap(dialogstyle::iconPixmap(iconName, iconColor.isValid() ? iconColor : dialogstyle::accent(), 26, 2.0));
        icon->setFixedSize(26, 26);
        h->addWidget(icon, 0, Qt::AlignVCenter);
    }
    auto* text = new QLabel(translate(textKey));
    text->setObjectName(QStringLiteral("sessionDialogTitleText"));
    // Plain text keeps a translated string containing "<" from being read as rich text.
    text->setTextFormat(Qt::PlainText);
    QFont f = text->font();
    f.setPixelSize(21);
    text->setFont(f);
    h->addWidget(text, 1, Qt::AlignVCenter);
    return row;
}

QCheckBox* checkBox(const QString& textKey, bool checked, std::function<void(bool)> onToggled) {
    auto* box = new QCheckBox(translate(textKey));
    box->setChecked(checked);
    QFont f = box->font();
    f.setPixelSize(14);
    box->setFont(f);
    // The box is the connection's context, so the connection ends with the box; an empty
    // std::function is skipped rather than called.
    QObject::connect(box, &QCheckBox::toggled, box, [onToggled](bool on) {
        if (onToggled) onToggled(on);
    });
    return box;
}

ElidedTipLabel::ElidedTipLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent), _full(text), _maxLines(maxLines) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setToolTip(plain_text::toolTip(text));
    setText(text);
}

// Lays _full out at `width` with QTextLayout and copies each line's text unchanged up to line
// _maxLines. If text remains after that line, the rest from that line's start is simplified and
// elided into one line. Example: maxLines 2 with text that wraps to four lines gives line one
// verbatim, then line two ending in an ellipsis, and reports 2. A width or maxLines of zero or
// less returns the full text and reports one line.
QString ElidedTipLabel::elidedFor(int width, int* linesOut) const {
    if (width <= 0 || _maxLines <= 0) {
        if (linesOut) *linesOut = 1;
        return _full;
    }
    const QFontMetrics fm(font());
    QTextLayout layout(_full, font());
    layout.beginLayout();
    QString out;
    int lines = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width must be set before textStart and textLength are read, because the break
        // position depends on it.
        line.setLineWidth(width);
        ++lines;
        const QString piece = _full.mid(line.textStart(), line.textLength());
        if (lines == _maxLines) {
            const bool more = line.textStart() + line.textLength() < _full.size();
            out += more ? fm.elidedText(_full.mid(line.textStart()).simplified(), Qt::ElideRight, width) : piece;
            break;
        }
        out += piece;
    }
    layout.endLayout();
    // At least one line is reported, so even a text that makes no line still reserves one line of
    // height.
    if (linesOut) *linesOut = std::max(1, lines);
    return out;
}

int ElidedTipLabel::heightForWidth(int width) const {
    int lines = 1;
    elidedFor(width, &lines);
    // For example, 2 lines at a line spacing of 17 px give 34 px.
    return lines * QFontMetrics(font()).lineSpacing();
}

QSize ElidedTipLabel::sizeHint() const {
    // The one-line advance plus 2, capped at 400 px, so long tips ask for 400 px and wrap.
    const int width = std::min(QFontMetrics(font()).horizontalAdvance(_full) + 2, 400);
    return {width, heightForWidth(width)};
}

// 60 px wide and one line high lets layouts squeeze the tip down to a single line.
QSize ElidedTipLabel::minimumSizeHint() const { return {60, QFontMetrics(font()).lineSpacing()}; }

void ElidedTipLabel::resizeEvent(QResizeEvent* event) {
    const QString shown = elidedFor(event->size().width(), nullptr);
    // Only a changed text is set, since setText makes the label update its geometry again.
    if (shown != text()) setText(shown);
    QLabel::resizeEvent(event);
}

QLabel* tipLabel(const QString& textKey, int maxLines) {
    // With maxLines of zero or less the tip is a plain QLabel that wraps without being cut.
    QLabel* label = maxLines > 0 ? new ElidedTipLabel(translate(textKey), maxLines) : new QLabel(translate(textKey));
    label->setObjectName(QStringLiteral("sessionDialogTip"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(13);
    label->setFont(f);
    return label;
}

DialogButton* okButton(std::function<void()> onPressed, bool withIcon) {
    DialogButtonOptions o;
    if (withIcon) o.icon = dialogstyle::icon(QStringLiteral("done"), Qt::white, 18);
    auto* b = dialogButton(QStringLiteral("OK"), std::move(onPressed), o);
    b->setObjectName(QStringLiteral("dialogOk"));
    return b;
}

DialogButton* cancelButton(std::function<void()> onPressed, bool withIcon) {
    DialogButtonOptions o;
    o.isOutline = true;
    if (withIcon) o.icon = dialogstyle::icon(QStringLiteral("close"), dialogstyle::hintColor(false), 18);
    auto* b = dialogButton(QStringLiteral("Cancel"), std::move(onPressed), o);
    b->setObjectName(QStringLiteral("dialogCancel"));
    return b;
}

QIcon personIcon() { return dialogstyle::icon(QStringLiteral("person"), dialogstyle::hintColor(false), 20); }

// Stops after the widget named "dialogMask"; with no such ancestor it goes all the way to the
// top-level widget.
void refitDialog(QWidget* inside) {
    for (QWidget* w = inside; w; w = w->parentWidget()) {
        if (w->layout()) w->layout()->invalidate();
        w->updateGeometry();
        if (w->objectName() == QLatin1String("dialogMask")) break;
    }
}

void closeSelectedTab(OverlayDialogManager* dialogManager) {
    // A null manager passes a null context on to closeConnection.
    closeConnection(dialogManager ? dialogManager->context() : nullptr);
}

}  // namespace sessiondialogs
