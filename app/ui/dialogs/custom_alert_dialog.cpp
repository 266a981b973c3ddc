/*
 * Builds the dialog frame as a column: a padded title, a width-limited content box inside a scroll
 * area that grows with its content, and a right-aligned row of actions, all painted over a
 * rounded, bordered background under a drop shadow. The light/dark state in _dark is read from the
 * parent when there is one and re-applied on show, reparenting and palette or style changes, but
 * the palette and style reactions only start after the first applyTheme has set _themeApplied.
 * Keyboard handling keeps Escape, Enter and Tab inside the dialog. Tab traversal sets _tabPressed,
 * which changes whether Enter submits, and a RebuildEvent clears it again.
 */
#include "ui/dialogs/custom_alert_dialog.h"

#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/widgets/refresh_wrapper.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A frameless scroll area as large as its content until the window gives it less room.
class FitScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Asks for the content's full size plus the area's own margins, so the column gives the scroll
    // area all the room the content wants and scroll bars only matter when the window is smaller;
    // without a content widget the base hint is used.
    QSize sizeHint() const override {
        QWidget* w = widget();
        if (!w) return QScrollArea::sizeHint();
        const QMargins m = contentsMargins();
        QSize hint = w->sizeHint();
        // Wrapped texts (an error under a field) need their height at the width they get.
        if (w->hasHeightForWidth()) hint.setHeight(qMax(hint.height(), w->heightForWidth(hint.width())));
        // grownBy adds the margins on all four sides to the content hint.
        return hint.grownBy(m);
    }
    // A line that appears in the content (an error under a field) grows the dialog rather than
    // hiding behind a scroll bar: the scroll area alone would only update its bars.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The base filter runs first and its result is returned unchanged; updateGeometry then
        // makes the parent layout ask sizeHint again.
        const bool handled = QScrollArea::eventFilter(watched, event);
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return handled;
    }
    QSize minimumSizeHint() const override {
        QWidget* w = widget();
        if (!w) return QScrollArea::minimumSizeHint();
        // Width stays the content's minimum since horizontal scrolling is off; height is capped at
        // 80 so tall content can shrink into a scrolling area, e.g. a content hint of 300 gives 80
        // while one of 50 gives 50.
        return QSize(w->minimumSizeHint().width(), qMin(w->sizeHint().height(), 80));
    }
};

// Wraps a child in a plain widget whose layout margins are the given padding; the layout reparents
// the child into the new box.
QWidget* padded(QWidget* child, const QMargins& padding) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    layout->addWidget(child);
    return box;
}

bool isTabFocusable(const QWidget* w) {
    // A widget joins the Tab cycle only if its policy includes Tab focus, it is enabled and
    // visible, and it does not forward its focus to a proxy.
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible() && !w->focusProxy();
}

}  // namespace

CustomAlertDialog::CustomAlertDialog(Params params, QWidget* parent) : QFrame(parent), _params(std::move(params)) {
    setObjectName(QStringLiteral("customAlertDialog"));
    // The frame itself must be able to hold the keyboard, since takeFocus calls setFocus on it.
    setFocusPolicy(Qt::StrongFocus);
    // Keeps the corners outside the rounded path drawn in paintEvent see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // An actions list that is present but empty still selects the content padding for dialogs with
    // actions, yet builds no button row.
    const bool hasActions = _params.actions.has_value();

    if (_params.title) {
        column->addWidget(padded(_params.title, _params.titlePadding.value_or(dialogstyle::titlePadding())));
    }
    if (_params.content) {
        // The content box is limited in width; the content padding lies around it.
        const QMargins padding = dialogstyle::contentPadding(hasActions);
        auto* constrained = new QWidget;
        constrained->setObjectName(QStringLiteral("dialogContentBox"));
        // The limit counts the padding, e.g. contentMaxWidth 500 with left and right padding of 24
        // each allows 548.
        constrained->setMaximumWidth(_params.contentMaxWidth + padding.left() + padding.right());
        auto* inner = new QVBoxLayout(constrained);
        inner->setContentsMargins(padding);
        inner->addWidget(_params.content);

        auto* scroll = new FitScrollArea;
        scroll->setObjectName(QStringLiteral("dialogContentScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        // A resizable widget follows the viewport's width, and with the horizontal bar off long
        // text wraps instead of scrolling sideways.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setAttribute(Qt::WA_TranslucentBackground);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(constrained);
        constrained->setAutoFillBackground(false);
        // The scroll area takes no focus, so Tab moves only among the content's controls.
        scroll->setFocusPolicy(Qt::NoFocus);
        column->addWidget(scroll);
    }
    if (hasActions && !_params.actions->isEmpty()) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("dialogActions"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(dialogstyle::actionsPadding());
        h->setSpacing(dialogstyle::kButtonSpacing);
        // The stretch comes first, so the actions sit at the right end in list order.
        h->addStretch(1);
        for (QWidget* action : *_params.actions) h->addWidget(action);
        column->addWidget(row);
        // The button Enter stands for is drawn as the default one.
        if (_params.onSubmit) {
            // Walks from the end, so the last DialogButton that is not outlined becomes the
            // default; other widgets and outline buttons are skipped, and if none qualifies no
            // button is default.
            for (auto it = _params.actions->crbegin(); it != _params.actions->crend(); ++it) {
                auto* button = qobject_cast<DialogButton*>(*it);
                if (button && !button->isOutline()) {
                    button->setDefault(true);
                    break;
                }
            }
        }
    }

    // The effect is created before applyTheme runs, because applyTheme finds it through
    // graphicsEffect to set its colour.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(40);
    shadow->setOffset(0, 8);
    setGraphicsEffect(shadow);
    // Runs last so the shadow exists, and sets _themeApplied, which lets changeEvent react from
    // here on.
    applyTheme();
}

void CustomAlertDialog::applyTheme() {
    // The parent (the overlay the dialog sits on) decides the theme; without one the dialog's own
    // widget is asked.
    _dark = dialogstyle::isDark(parentWidget() ? parentWidget() : this);
    QPalette pal = palette();
    const QColor text = dialogstyle::textColor(_dark);
    // backgroundColor replaces only the Window role, which paintEvent uses to fill the shape.
    pal.setColor(QPalette::Window, _params.backgroundColor.value_or(dialogstyle::dialogBackground(_dark)));
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::Base, dialogstyle::fieldFill(_dark));
    pal.setColor(QPalette::PlaceholderText, dialogstyle::hintColor(_dark));
    pal.setColor(QPalette::Highlight, dialogstyle::accent());
    setPalette(pal);
    if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect())) {
        // The shadow is denser in the dark theme than in the light one.
        shadow->setColor(_dark ? QColor(0, 0, 0, 170) : QColor(0, 0, 0, 60));
    }
    _themeApplied = true;
    update();
}

// Called from event on a RebuildEvent; clearing _tabPressed makes Enter submit again.
void CustomAlertDialog::rebuild() {
    _tabPressed = false;
    applyTheme();
}

void CustomAlertDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel keeps the 1 px border stroke inside the widget instead of half of
    // it being clipped at the edges.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, dialogstyle::kCornerRadius, dialogstyle::kCornerRadius);
    p.fillPath(path, palette().color(QPalette::Window));
    p.setPen(QPen(dialogstyle::dialogBorder(_dark), 1));
    p.drawPath(path);
}

void CustomAlertDialog::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // The theme in force is the one of the overlay the dialog was put on.
    if (dialogstyle::isDark(parentWidget() ? parentWidget() : this) != _dark) applyTheme();
    // Keys typed from the moment the dialog shows are the dialog's, not the view's below it.
    takeFocus();
    // Both calls are kept: the immediate one catches keys typed at once, the deferred one wins the
    // focus back if something later in the same round of events moves it.
    takeFocusSoon();
}

void CustomAlertDialog::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // Events raised while the constructor is still building, before the first applyTheme, are
    // ignored.
    if (!_themeApplied) return;
    // A new parent may carry another theme, so reparenting always re-reads it.
    if (event->type() == QEvent::ParentChange) applyTheme();
    // A theme switch of the window: re-read only when light/dark changed (setting our own
    // palette raises this event again).
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && dialogstyle::isDark(parentWidget() ? parentWidget() : this) != _dark)
        applyTheme();
}

bool CustomAlertDialog::event(QEvent* event) {
    // The event still goes on to QFrame after the rebuild.
    if (event->type() == RebuildEvent::type()) rebuild();
    return QFrame::event(event);
}

void CustomAlertDialog::takeFocus() {
    // Does nothing while hidden, which also covers the deferred call arriving after the dialog was
    // hidden.
    if (!isVisible()) return;
    QWidget* focused = window()->focusWidget();
    // Leaves the focus alone when the dialog or one of its controls already holds it, so a field
    // that focused itself keeps the cursor.
    if (focused && (focused == this || isAncestorOf(focused))) return;
    setFocus(Qt::OtherFocusReason);
}

void CustomAlertDialog::takeFocusSoon() {
    // The timer uses the dialog as its context, and the QPointer is checked once more before the
    // call.
    QPointer<CustomAlertDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->takeFocus();
    });
}

void CustomAlertDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            event->accept();
            // Escape is accepted even without onCancel so it never reaches the view below;
            // auto-repeats are skipped so holding the key cancels only once.
            if (!event->isAutoRepeat() && _params.onCancel) _params.onCancel();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // submitsOnEnter returns true only when onSubmit is set, so the call here has a
            // target.
            if (submitsOnEnter()) {
                event->accept();
                _params.onSubmit();
                return;
            }
            break;
        default:
            break;
    }
    // Keys not handled above are ignored and pass on to the parent.
    event->ignore();
}

bool CustomAlertDialog::submitsOnEnter() const {
    // Example: with onSubmit and no Tab yet, Enter submits; after Tab it submits only with
    // fieldsSubmit and a focused QLineEdit, otherwise the focused button's autoDefault takes
    // Enter.
    if (!_params.onSubmit) return false;
    if (!_tabPressed) return true;
    return _params.fieldsSubmit && qobject_cast<QLineEdit*>(QApplication::focusWidget());
}

void CustomAlertDialog::keyReleaseEvent(QKeyEvent* event) {
    switch (event->key()) {
        // Releases of keys whose presses the dialog consumes are accepted too, so the matching
        // release never reaches the view below.
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (submitsOnEnter()) {
                event->accept();
                return;
            }
            break;
        default:
            break;
    }
    event->ignore();
}

bool CustomAlertDialog::focusNextPrevChild(bool next) {
    // Set on every Tab or Backtab, even when the dialog has no control to move to.
    _tabPressed = true;
    // The focus cycles through the dialog's own controls only.
    QList<QWidget*> chain;
    // Follows the window's focus chain from the widget after the dialog until it returns to the
    // dialog or ends, keeping only the dialog's descendants that take Tab focus, in chain order.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && isTabFocusable(w)) chain.append(w);
    }
    // Returning true with no candidates keeps the focus from leaving the dialog.
    if (chain.isEmpty()) return true;
    QWidget* current = QApplication::focusWidget();
    const qsizetype at = chain.indexOf(current);
    qsizetype target;
    // Focus outside the chain goes to the first control on Tab or the last on Backtab; otherwise
    // the index wraps, e.g. with 3 controls Tab from index 2 gives (2+1)%3=0 and Backtab from 0
    // gives (0+2)%3=2.
    if (at < 0) target = next ? 0 : chain.size() - 1;
    else target = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
