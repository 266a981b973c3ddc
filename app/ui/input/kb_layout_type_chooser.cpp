/*
 * Builds the dialog that asks for the local keyboard layout type. KBLayoutTypeChooser lays out one
 * KBChooser per type, and each KBChooser is a KBImage and a radio row, both inside press areas.
 * Each press spawns KBChooser::choose, which awaits the shared change handler. In this dialog the
 * handler asks the core to store the type, and only a confirmed store writes the shared
 * Observable. Pictures and radios redraw from that Observable's changed signal, so they follow the
 * stored value rather than their own clicks.
 */
#include "ui/input/kb_layout_type_chooser.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/input/kb_layout_type.h"
#include "ui/pictures.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/dialogs/overlay_dialog_manager.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {

// Fixed height of every picture; the width comes from the caller, so both pictures share one size.
constexpr int kImageHeight = 120;

// A flat button around a widget: a press anywhere on it runs `onPress`.
class PressArea : public QWidget {
public:
    PressArea(std::function<void()> onPress, QWidget* parent = nullptr) : QWidget(parent), _onPress(std::move(onPress)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on release, and only if the release is still inside the area, so dragging off before
    // letting go cancels the press.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onPress) _onPress();
    }

private:
    std::function<void()> _onPress;
};

}  // namespace

KBImage::KBImage(QString type, int width, Observable<QString>* chosen, QWidget* parent)
    : QWidget(parent), _type(std::move(type)), _width(width), _chosen(chosen) {
    // The fixed size keeps layouts from stretching the picture.
    setFixedSize(sizeHint());
    // Repaints on each change of the shared value, so the frame moves to the newly chosen picture;
    // with no Observable the picture is never framed.
    if (_chosen) connect(_chosen, &ObservableBase::changed, this, qOverload<>(&QWidget::update));
}

QSize KBImage::sizeHint() const { return {_width, kImageHeight}; }

bool KBImage::highlighted() const { return _chosen && _chosen->value() == _type; }

void KBImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = dialogstyle::isDark(this);
    // Inset by 1.5 so that the 2-pixel pen, centred on the path, stays inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (highlighted()) {
        p.setPen(QPen(dialogstyle::primary(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame, 6, 6);
    }
    // The resource path comes from the type; if the renderer is invalid, only the frame, if any,
    // is drawn.
    QSvgRenderer svg(QStringLiteral(":/") + kbLayoutPicturePath(_type));
    if (!svg.isValid()) return;
    const QRectF inner = frame.adjusted(8, 8, -8, -8);
    QSizeF size = svg.defaultSize();
    // Fits the SVG's own size into the inner box, keeping its proportions: with width 176 the
    // inner box is 157x101, so a 200x100 picture becomes 157x78.5, centred on the next line.
    size.scale(inner.size(), Qt::KeepAspectRatio);
    const QRectF target(inner.center() - QPointF(size.width() / 2, size.height() / 2), size);
    // The picture is drawn in the text colour so that it reads on either theme.
    QImage layer(target.size().toSize() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the layer is painted in logical units while its pixels match the
    // screen's physical resolution.
    layer.setDevicePixelRatio(devicePixelRatioF());
    // A new QImage holds undefined pixels, so clearing it keeps the area around the picture
    // transparent.
    layer.fill(Qt::transparent);
    {
        // The scoped painter ends before the layer is drawn; an image still open in a painter
        // should not be used as a source.
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        svg.render(&lp, QRectF(QPointF(0, 0), target.size()));
        // SourceIn keeps only the alpha the SVG drew and replaces its colours with the fill.
        lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        lp.fillRect(QRectF(QPointF(0, 0), target.size()), dialogstyle::textColor(dark));
    }
    p.drawImage(target.topLeft(), layer);
}

KBChooser::KBChooser(QString type, int imageWidth, Observable<QString>* chosen, KBLayoutChangeHandler onChange,
                     QWidget* parent)
    : QWidget(parent), _type(std::move(type)), _chosen(chosen), _onChange(std::move(onChange)) {
    // Spaces become underscores, giving each choice an object name without spaces.
    setObjectName(QStringLiteral("kbChooser_") + QString(_type).replace(QLatin1Char(' '), QLatin1Char('_')));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // Both press areas and the radio share this action, which hands the coroutine to spawn instead
    // of awaiting it inside the event handler.
    auto press = [this] { spawn(choose(), QStringLiteral("choose the keyboard type")); };
    auto* imageButton = new PressArea(press, this);
    auto* imageLayout = new QVBoxLayout(imageButton);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    _image = new KBImage(_type, imageWidth, chosen, imageButton);
    imageLayout->addWidget(_image);
    column->addWidget(imageButton, 0, Qt::AlignHCenter);

    auto* rowButton = new PressArea(press, this);
    auto* row = new QHBoxLayout(rowButton);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    _radio = new QRadioButton(rowButton);
    // Not auto-exclusive: the two radios have different parents, and only refresh sets their
    // checked state.
    _radio->setAutoExclusive(false);
    _radio->setObjectName(QStringLiteral("kbRadio"));
    // The radio follows the window's value, never its own click.
    connect(_radio, &QRadioButton::clicked, this, [this, press](bool) {
        // Undoes the click's own toggle at once; the radio turns on only after a successful store
        // changes the value.
        refresh();
        press();
    });
    auto* label = new QLabel(_type, rowButton);  // the type's own text, not translated
    row->addStretch(1);
    row->addWidget(_radio);
    row->addWidget(label);
    row->addStretch(1);
    column->addWidget(rowButton);

    if (_chosen) connect(_chosen, &ObservableBase::changed, this, &KBChooser::refresh);
    // Sets the radio for the value present at construction; later changes arrive through the
    // signal.
    refresh();
}

// Checked exactly when the shared value equals this type; with no Observable, or once the QPointer
// has gone null, it is unchecked.
void KBChooser::refresh() { _radio->setChecked(_chosen && _chosen->value() == _type); }

// The dialog may close while the core stores the choice: the task keeps its own copy of the
// handler and touches the chooser only while it is there.
QCoro::Task<> KBChooser::choose() {
    QPointer<KBChooser> self(this);
    // An empty type or a missing handler makes the press do nothing.
    if (_type.isEmpty() || !_onChange) co_return;
    const QString type = _type;
    const KBLayoutChangeHandler onChange = _onChange;
    const bool stored = co_await onChange(type);
    if (!self) co_return;
    // The Observable is written only when the handler reports the type stored; on false, the
    // refresh puts the radio back to the current value.
    if (stored && _chosen) _chosen->set(type);
    refresh();
}

KBLayoutTypeChooser::KBLayoutTypeChooser(Observable<QString>* chosen, KBLayoutChangeHandler onChange, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("kbLayoutTypeChooser"));
    setFixedSize(kWidth, kHeight);
    setStyleSheet(dialogstyle::radioStyleSheet());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString types[] = {KbLayoutTypes::kIso, KbLayoutTypes::kNotIso};
    // Two choices, with a divider before the second only: 176 + 4 + 176 = 356 of the 360-pixel
    // width.
    for (int i = 0; i < 2; ++i) {
        if (i == 1) {
            auto* divider = new QFrame(this);
            divider->setFixedWidth(kDividerWidth);
            divider->setObjectName(QStringLiteral("kbDivider"));
            divider->setStyleSheet(QStringLiteral("#kbDivider { border: none; border-left: 1px solid rgba(128,128,128,0.35);"
                                                  " margin: 16px 0 16px 1px; }"));
            row->addWidget(divider);
        }
        auto* choice = new KBChooser(types[i], kImageWidth, chosen, onChange, this);
        _choices.append(choice);
        row->addWidget(choice, 1, Qt::AlignVCenter);
    }
}

// Linear search over the choices; null for a type not offered.
KBChooser* KBLayoutTypeChooser::choice(const QString& type) const {
    for (KBChooser* c : _choices)
        if (c->type() == type) return c;
    return nullptr;
}

namespace {

// The dialog's change handler: stores the type and answers whether the core now holds it.
QCoro::Task<bool> storeKbLayoutType(QPointer<WindowContext> ctx, QString type) {
    if (!ctx) co_return false;
    try {
        // A failed store is only logged; the answer is still decided by the reload below.
        co_await ctx->core().setLocalKbLayoutType(type);
    } catch (const std::exception& error) {
        qDebug().noquote() << "Failed to store the local keyboard type:" << error.what();
    }
    // The window context may have gone during the await.
    if (!ctx) co_return false;
    // Success means the reloaded type equals the requested one, so it is true even after an error
    // if the core already held that type.
    co_return reloadKbLayoutType(*ctx) == type;
}

}  // namespace

QCoro::Task<> showKBLayoutTypeChooser(WindowContext& ctxRef, QString localPlatform, OverlayDialogManager& dialogs) {
    // Guarded pointer, because the handler can run after the window context is gone.
    QPointer<WindowContext> ctx(&ctxRef);
    Observable<QString>* chosen = &kbLayoutType(ctxRef);
    // Each choice in the dialog receives a copy of this handler.
    KBLayoutChangeHandler onChange = [ctx](QString type) { return storeKbLayoutType(ctx, std::move(type)); };
    const QString title = translate(QStringLiteral("Select local keyboard type")) + QStringLiteral(" (") + localPlatform +
                          QStringLiteral(")");
    // The builder is a named local: temporaries inside a co_await expression are not safe here.
    OverlayDialogManager::Builder<bool> builder = [chosen, onChange, title](DialogController<bool> dialog) -> QWidget* {
        // The controller is captured by value, so both Close and cancel close the same dialog.
        auto close = [dialog] { dialog.close(); };
        auto* titleLabel = new QLabel(title);
        QFont f = titleLabel->font();
        f.setPixelSize(19);
        titleLabel->setFont(f);
        CustomAlertDialog::Params params;
        params.title = titleLabel;
        params.content = new KBLayoutTypeChooser(chosen, onChange);
        auto* closeButton = dialogButton(QStringLiteral("Close"), close, DialogButtonOptions{QIcon(), true, {}, {}});
        closeButton->setObjectName(QStringLiteral("kbLayoutClose"));
        params.actions = QList<QWidget*>{closeButton};
        params.contentMaxWidth = 500;
        params.onCancel = close;
        auto* frame = new CustomAlertDialog(params);
        frame->setObjectName(QStringLiteral("kbLayoutTypeDialog"));
        return frame;
    };
    // The dialog's bool result is ignored; each choice is stored as it is made.
    co_await dialogs.show<bool>(std::move(builder));
}

QCoro::Task<> showKBLayoutTypeChooserIfNeeded(WindowContext& ctxRef, QString peerPlatform, OverlayDialogManager& dialogs) {
    // An empty local platform means this peer needs no keyboard type, so nothing is asked.
    const QString local = getLocalPlatformForKBLayoutType(peerPlatform);
    if (local.isEmpty()) co_return;
    // A known type is already stored, so the dialog is not shown.
    if (isKnownKbLayoutType(reloadKbLayoutType(ctxRef))) co_return;
    co_await showKBLayoutTypeChooser(ctxRef, local, dialogs);
}
