/*
 * Builds the desktop home page for the receive-only layout. It has a fixed-width left panel with
 * an ID card and copy control, a set-password card and a fixed status line, beside a gradient area
 * with wrapping feature cards. The ID label follows the server model's ID text. A periodic task
 * refetches the ID, the core error and the stop-service option, and emits rebuilt on a change.
 * Setting a password runs from setPasswordDialog through submitPassword, which stores the password
 * and reads it back, to afterPasswordSet for a non-empty password.
 */
#include "ui/desktop/pages/desktop_home_page.h"
#include "ui/desktop/pages/window_method_handlers.h"

#include "bridge/kestrine.h"
#include "ui/builders.h"
#include "foundation/clock.h"
#include "foundation/common.h"
#include "models/common_core.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "ui/widgets/custom_alert_dialog.h"
#include "ui/widgets/dialog_controls.h"
#include "ui/widgets/overlay_dialog_manager.h"
#include "ui/widgets/password_strength.h"
#include "ui/widgets/toast.h"
#include "foundation/window_context.h"
#include "models/window_frames.h"
#include "platform/window_control.h"
#include "platform/window_host.h"
#include "models/model.h"
#include "models/server_model.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// ---- Colours of the receive-only layout ----
const QColor kAmber = QColor::fromRgba(0xFFF4C430);
const QColor kNearBlack = QColor::fromRgba(0xFF111318);
const QColor kPanel = QColor::fromRgba(0xFF111318);
const QColor kCard = QColor::fromRgba(0xFF171B22);
const QColor kBorder = QColor::fromRgba(0xFF2D3340);
const QColor kGreen = QColor::fromRgba(0xFF2FD27A);
const QColor kErrorRed = QColor::fromRgba(0xFFE0525E);
const QColor kGrey = QColor::fromRgba(0xFF8A909C);

// Alpha is written as 0 to 255, the range Qt style sheets accept, so white(0.62) becomes
// rgba(255,255,255,158).
QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QColor white(double opacity) {
    QColor c(Qt::white);
    c.setAlphaF(opacity);
    return c;
}

QFont pxFont(int pixelSize, int weight = QFont::Normal) {
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Each label gets its own style sheet with a transparent background, so the card or gradient
// behind it shows through.
QLabel* label(const QString& text, const QFont& f, const QColor& color, QWidget* parent = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(color)));
    return l;
}

// ---- Line icons of the page, drawn in one colour ----
QPixmap homeIcon(const QString& name, const QColor& color, int size, qreal dpr) {
    // Icons are drawn on a 24-unit grid scaled to the given size. The pixmap is size times dpr
    // pixels with its ratio set, so size 18 at dpr 2 gives 36×36 pixels shown at 18×18. An unknown
    // name returns a blank transparent pixmap.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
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
        // The arc starts at the left and sweeps -180 degrees through the top, drawing the
        // shackle's curve from x 8 to x 16.
        shackle.arcTo(QRectF(8, 3, 8, 9), 180, -180);
        shackle.lineTo(16, 10.5);
        p.drawPath(shackle);
        p.drawLine(QPointF(12, 14.5), QPointF(12, 17));
    } else if (name == QLatin1String("settings")) {
        p.drawEllipse(QPointF(12, 12), 3, 3);
        QPainterPath gear;
        // Eight strokes, one every 45 degrees from radius 6.5 to 9 around (12, 12), form the
        // teeth. save and restore undo each rotation.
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
        // The dot of the i is filled, so the pen is dropped and the brush set to the icon colour,
        // for this last shape only.
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 7.8), 1.2, 1.2);
    }
    return pm;
}

QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent = nullptr) {
    auto* l = new QLabel(parent);
    l->setFixedSize(size, size);
    // The icon is always rendered at twice its shown size.
    l->setPixmap(homeIcon(name, color, size, 2.0));
    l->setStyleSheet(QStringLiteral("background: transparent;"));
    return l;
}

QPixmap logo(int width, int height) {
    // The logo is loaded at twice its larger side and fitted into twice the requested box, keeping
    // its aspect ratio. For 154×118, it loads at 308 and fits within 308×236.
    QPixmap pm = loadIcon(std::max(width, height) * 2);
    return pm.scaled(QSize(width, height) * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QLabel* logoLabel(int width, int height, QWidget* parent = nullptr) {
    auto* l = new QLabel(parent);
    QPixmap pm = logo(width, height);
    // Ratio 2 makes the double-size pixmap display at width by height.
    pm.setDevicePixelRatio(2.0);
    l->setPixmap(pm);
    l->setFixedSize(width, height);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("background: transparent;"));
    return l;
}

// A dark card with a rounded border.
QFrame* card(const QString& objectName, QWidget* parent = nullptr) {
    auto* f = new QFrame(parent);
    f->setObjectName(objectName);
    // The selector names this frame, so the border and radius do not spread to the labels and
    // layouts inside it.
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                         .arg(objectName, rgba(kCard), rgba(kBorder)));
    return f;
}

// A row layout that wraps its items onto further runs.
class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget* parent, int spacing) : QLayout(parent), _spacing(spacing) { setContentsMargins(0, 0, 0, 0); }
    // The layout owns its items and deletes them here; the widgets inside belong to the parent
    // widget.
    ~FlowLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { _items.append(item); }
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int i) const override { return _items.value(i); }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < _items.size() ? _items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of arrange gives the height for a width, so the parent can size the card area
    // before any geometry is set.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    // Both hints are the largest item's minimum size, which is one card on its own row, so the
    // area can shrink to one card per row.
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override {
        QSize s;
        for (QLayoutItem* item : _items) s = s.expandedTo(item->minimumSize());
        return s;
    }

private:
    // Places items left to right and starts a new run when an item would cross the right edge,
    // unless it is the run's first. Returns the height used. For example, three 220-wide cards
    // with spacing 14 in a 470-wide rect: the second starts at x 234, the third would end past
    // 469, so it wraps to y 140 and the height is 266 for 126-high cards.
    int arrange(const QRect& rect, bool apply) const {
        int x = rect.x(), y = rect.y(), lineHeight = 0;
        for (QLayoutItem* item : _items) {
            const QSize size = item->sizeHint();
            // x > rect.x() keeps an item wider than the rect on its own run instead of wrapping
            // into empty runs.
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
    // The gradient runs from the top-left corner to the bottom-right, so it is recomputed with the
    // widget's rect on every paint.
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
        // The border is painted in the panel's last pixel column, so the fixed panel width
        // includes it.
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
        // Fires on release, and only if the pointer is still inside, so pressing and dragging off
        // cancels the tap.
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
        // The minimum height reserves all maxLines lines, so a short text still takes the full
        // block.
        setMinimumHeight(QFontMetrics(f).lineSpacing() * maxLines);
        setToolTip(_text);
    }
    // The lines as shown at the given width.
    QStringList lines(int width) const {
        const QFontMetrics fm(font());
        QStringList out;
        QString rest = _text.simplified();
        // Whitespace is collapsed first. Each line takes the longest prefix that fits, cutting
        // back to the last space before the cut, or one character at a time when no space is left.
        // The last allowed line takes the rest, elided. With maxLines 3 and a long body, that
        // gives two word-wrapped lines and a third ending in an ellipsis.
        while (!rest.isEmpty() && out.size() < _maxLines) {
            if (out.size() == _maxLines - 1) {
                out << fm.elidedText(rest, Qt::ElideRight, width);
                break;
            }
            int cut = rest.size();
            while (cut > 0 && fm.horizontalAdvance(rest.left(cut)) > width) {
                // The search starts at cut - 1, so it finds a space inside the current prefix.
                // space > 0 also treats a space at index 0 as none.
                const int space = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
                cut = space > 0 ? space : cut - 1;
            }
            // A first character wider than the width would leave cut at 0. Taking one character
            // anyway keeps the loop moving.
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
        // Lines are drawn at baseline positions, starting one ascent down and stepping one line
        // spacing per line.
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

// The fixed 220×126 size is what FlowLayout wraps by, and the body gets the remaining height, at
// most three lines.
QWidget* featureCard(const QString& icon, const QString& title, const QString& body) {
    QFrame* c = card(QStringLiteral("homeFeatureCard"));
    c->setFixedSize(220, 126);
    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(16, 14, 16, 12);
    v->setSpacing(6);
    v->addWidget(iconLabel(icon, kAmber, 23));
    v->addWidget(label(title, pxFont(14, QFont::Bold), Qt::white));
    auto* b = new ElidedText(body, pxFont(12), white(0.62), 3);
    b->setObjectName(QStringLiteral("homeFeatureBody"));
    v->addWidget(b, 1);
    return c;
}

// ---- Set-password dialog ----

// A password field of the dialog: label, field obscured with "•", error line under it. Its border
// is amber while focused and red while it shows an error.
class PallisPasswordField : public QWidget {
public:
    PallisPasswordField(const QString& title, const QString& objectName, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(objectName);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        v->addWidget(label(title, pxFont(13), kAmber));
        edit = new QLineEdit(this);
        edit->setObjectName(objectName + QStringLiteral("Edit"));
        edit->setEchoMode(QLineEdit::Password);
        edit->setMinimumHeight(40);
        edit->setFont(pxFont(15));
        v->addWidget(edit);
        error = label(QString(), pxFont(12), kErrorRed);
        error->setObjectName(objectName + QStringLiteral("Error"));
        error->setWordWrap(true);
        // The error line keeps its room, so that the dialog does not jump when one shows.
        error->setMinimumHeight(QFontMetrics(error->font()).lineSpacing());
        v->addWidget(error);
        restyle();
    }
    void setError(const QString& text) {
        error->setText(text);
        restyle();
    }
    QLineEdit* edit = nullptr;
    QLabel* error = nullptr;

private:
    // The border is red whenever an error is shown. Otherwise it is the plain border colour, and
    // amber while focused. The password character property gives the • of the field.
    void restyle() {
        const bool hasError = !error->text().isEmpty();
        edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: white; border: 1px solid %2; border-radius: 8px;"
                                           " padding: 0 12px; lineedit-password-character: 8226; selection-background-color: %3; }"
                                           "QLineEdit:focus { border: 1.5px solid %4; }")
                                .arg(rgba(kNearBlack), rgba(hasError ? kErrorRed : kBorder), rgba(kAmber),
                                     rgba(hasError ? kErrorRed : kAmber)));
    }
};

class SetPasswordView : public QWidget {
public:
    SetPasswordView(const QString& current, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("setPasswordView"));
        setMinimumWidth(500);
        // Trimmed text feeds the strength meter and chips, matching the trimming that
        // checkNewPermanentPassword does before validating.
        strength.set(current.trimmed());
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(12);
        password = new PallisPasswordField(translate(QStringLiteral("Password")), QStringLiteral("setPasswordPassword"));
        // Both fields start with the current password, so confirming without edits passes the
        // identity check.
        password->edit->setText(current);
        v->addWidget(password);
        auto* meter = new PasswordStrengthIndicator(&strength, this);
        meter->setObjectName(QStringLiteral("setPasswordStrength"));
        meter->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(white(0.72))));
        v->addWidget(meter);
        confirmation = new PallisPasswordField(translate(QStringLiteral("Confirmation")), QStringLiteral("setPasswordConfirmation"));
        confirmation->edit->setText(current);
        v->addWidget(confirmation);
        auto* chips = new QHBoxLayout;
        chips->setSpacing(8);
        // There is one chip per permanent-password rule, in list order; refreshChips pairs chip i
        // with rule i.
        for (const auto& rule : password_rules::permanentPasswordRules()) {
            auto* chip = new QLabel(rule->name(), this);
            chip->setObjectName(QStringLiteral("setPasswordChip"));
            chip->setFont(pxFont(12, QFont::DemiBold));
            chip->setContentsMargins(10, 4, 10, 4);
            chips->addWidget(chip);
            _chips.append(chip);
        }
        chips->addStretch(1);
        v->addLayout(chips);
        // Typing in either field clears that field's error, so a shown error lasts until the next
        // edit.
        QObject::connect(password->edit, &QLineEdit::textChanged, this, [this](const QString& text) {
            strength.set(text.trimmed());
            password->setError(QString());
        });
        QObject::connect(confirmation->edit, &QLineEdit::textChanged, this, [this] { confirmation->setError(QString()); });
        QObject::connect(&strength, &ObservableBase::changed, this, [this] { refreshChips(); });
        refreshChips();
        // Focus is set after the event loop runs once, when the dialog is up. The QPointer skips
        // it if the field has been deleted meanwhile.
        QTimer::singleShot(0, password->edit, [edit = QPointer<QLineEdit>(password->edit)] {
            if (edit) edit->setFocus();
        });
    }

    // Re-reads the rule list and tests each rule against the trimmed password. A satisfied chip is
    // filled amber and the rest are outlined. The satisfied property mirrors the result.
    void refreshChips() {
        const auto rules = password_rules::permanentPasswordRules();
        for (int i = 0; i < _chips.size(); ++i) {
            const bool ok = rules[size_t(i)]->validate(strength());
            _chips[i]->setProperty("satisfied", ok);
            _chips[i]->setStyleSheet(ok ? QStringLiteral("background: %1; color: %2; border: 1px solid %1; border-radius: 12px;")
                                              .arg(rgba(kAmber), rgba(kNearBlack))
                                        : QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 12px;")
                                              .arg(rgba(kNearBlack), rgba(kAmber), rgba(kGrey)));
        }
    }

    Observable<QString> strength;
    PallisPasswordField* password = nullptr;
    PallisPasswordField* confirmation = nullptr;
    // Set by the dialog builder, so submitPassword can disable OK while the core call runs.
    QPushButton* ok = nullptr;
    std::function<void()> close;
    std::function<QCoro::Task<>()> notEmptyCallback;
    QPointer<WindowContext> ctx;
    // True while a submit is in flight, so a second submit returns at once.
    bool busy = false;

private:
    QList<QLabel*> _chips;
};

// The dialog frame in the page's own dark colours, whatever the window's theme.
class PallisDialog : public CustomAlertDialog {
public:
    using CustomAlertDialog::CustomAlertDialog;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Inset by half a pixel so the one-pixel border lands on whole pixels inside the rect.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        p.fillPath(path, kCard);
        p.setPen(QPen(kBorder, 1));
        p.drawPath(path);
    }
};

// Validates both fields, then stores through the core and reads the value back. The dialog closes
// only if the read-back equals the stored value. Each await is followed by QPointer checks, since
// the dialog or context can go while the call is pending.
QCoro::Task<> submitPassword(QPointer<SetPasswordView> view) {
    if (!view || view->busy) co_return;
    view->password->setError(QString());
    view->confirmation->setError(QString());
    const SetPasswordCheck check = checkNewPermanentPassword(view->password->edit->text(), view->confirmation->edit->text());
    // A failed check shows each message under its own field and leaves the dialog open.
    if (!check.toStore) {
        view->password->setError(check.passwordError);
        view->confirmation->setError(check.confirmationError);
        co_return;
    }
    QPointer<WindowContext> ctx = view->ctx;
    if (!ctx) co_return;
    // The password counts as set only once the core has it; a failure stays on the dialog.
    view->busy = true;
    if (view->ok) view->ok->setEnabled(false);
    QString failure;
    try {
        co_await ctx->core().mainSetPermanentPassword(*check.toStore);
        if (!view || !ctx) co_return;
        const QString stored = co_await ctx->core().mainGetPermanentPassword();
        if (!view) co_return;
        // A read-back that differs counts as a failure even without an exception.
        if (stored != *check.toStore) failure = QStringLiteral("the core did not keep it");
    } catch (...) {
        failure = currentExceptionText();
    }
    if (!view) co_return;
    view->busy = false;
    if (view->ok) view->ok->setEnabled(true);
    if (!failure.isEmpty()) {
        qDebug().noquote() << "Failed to set the permanent password:" << failure;
        view->password->setError(translate(QStringLiteral("Failed to set the password: ") + failure));
        co_return;
    }
    // The callback and close are copied out first, since closing may delete the view and its
    // members.
    const auto callback = view->notEmptyCallback;
    const auto close = view->close;
    if (close) close();
    // After an empty password is stored, the dialog closes without running the follow-up callback.
    if (!check.toStore->isEmpty() && callback) co_await callback();
}

// Takes a QPointer, so a home page deleted before the dialog finishes is skipped.
QCoro::Task<> runAfterPasswordSet(QPointer<DesktopHomePage> page) {
    if (page) co_await page->afterPasswordSet();
}

}  // namespace

// A password that is empty after trimming skips the rule checks, and toStore then holds an empty
// string. Otherwise every failing rule name goes into one message: the Prompt text, a colon, then
// the names joined by commas. Rule failures return before the confirmation is compared.
SetPasswordCheck checkNewPermanentPassword(const QString& passwordText, const QString& confirmationText) {
    SetPasswordCheck out;
    const QString password = passwordText.trimmed();
    if (!password.isEmpty()) {
        QStringList failed;
        for (const auto& rule : password_rules::permanentPasswordRules())
            if (!rule->validate(password)) failed << rule->name();
        if (!failed.isEmpty()) {
            out.passwordError = translate(QStringLiteral("Prompt")) + QStringLiteral(": ") + failed.join(QStringLiteral(", "));
            return out;
        }
    }
    // Both sides are trimmed, so trailing spaces in either field are not a mismatch.
    if (confirmationText.trimmed() != password) {
        out.confirmationError = translate(QStringLiteral("Prompt")) + QStringLiteral(": ") +
                                translate(QStringLiteral("The confirmation is not identical."));
        return out;
    }
    out.toStore = password;
    return out;
}

// The current password is read before anything is shown, so the fields open prefilled, and the
// context is rechecked after that await. The builder captures only copies and guarded pointers,
// and the task awaits the shown dialog.
QCoro::Task<> setPasswordDialog(WindowContext* ctxRaw, std::function<QCoro::Task<>()> notEmptyCallback) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) co_return;
    const QString current = co_await ctx->core().mainGetPermanentPassword();
    if (!ctx) co_return;
    FFI* ffi = initGlobalFFI(*ctx);
    QPointer<WindowContext> ctxForView = ctx;
    OverlayDialogManager::Builder<bool> builder = [current, notEmptyCallback, ctxForView](DialogController<bool> controller) -> QWidget* {
        auto* view = new SetPasswordView(current);
        view->ctx = ctxForView;
        view->notEmptyCallback = notEmptyCallback;
        // OK closes with true only through submitPassword, after the core kept the password;
        // Cancel closes with false.
        view->close = [controller] { controller.close(true); };
        QPointer<SetPasswordView> guard(view);
        auto submit = [guard] { spawn(submitPassword(guard), QStringLiteral("set the permanent password")); };
        auto cancel = [controller] { controller.close(false); };
        auto* title = label(QStringLiteral("Definir senha"), pxFont(18, QFont::Bold), Qt::white);
        DialogButtonOptions outline;
        outline.isOutline = true;
        outline.buttonStyle = QStringLiteral("color: %1; border: 1px solid %2; background: transparent;").arg(rgba(kAmber), rgba(kBorder));
        DialogButtonOptions filled;
        filled.buttonStyle = QStringLiteral("color: %1; background: %2; border: none;").arg(rgba(kNearBlack), rgba(kAmber));
        DialogButton* cancelButton = dialogButton(QStringLiteral("Cancel"), cancel, outline);
        cancelButton->setObjectName(QStringLiteral("setPasswordCancel"));
        DialogButton* okButton = dialogButton(QStringLiteral("OK"), submit, filled);
        okButton->setObjectName(QStringLiteral("setPasswordOk"));
        view->ok = okButton;
        CustomAlertDialog::Params params;
        params.title = title;
        params.content = view;
        params.actions = QList<QWidget*>{cancelButton, okButton};
        params.contentMaxWidth = 500;
        // The dialog's own submit and cancel paths use the same lambdas as the buttons, so the
        // busy guard covers them too.
        params.onSubmit = submit;
        params.onCancel = cancel;
        params.backgroundColor = kCard;
        auto* dialog = new PallisDialog(params);
        dialog->setObjectName(QStringLiteral("setPasswordDialog"));
        return dialog;
    };
    auto shown = dialogsOf(*ffi).show<bool>(std::move(builder));
    co_await std::move(shown);
}

// ---- DesktopHomePage ----

DesktopHomePage::DesktopHomePage(WindowContext& ctx, QWidget* parent) : QWidget(parent), _ctx(&ctx) {
    setObjectName(QStringLiteral("desktopHomePage"));
    // The bundle is created if needed before the panels are built, since the ID label and copyId
    // read _server.
    FFI* ffi = initGlobalFFI(ctx);
    _server = ffi->serverModel.get();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildLeftPanel());
    row->addWidget(buildRightArea(), 1);

    // The label follows the ID text, and the direct call below fills it before the first change.
    connect(&_server->serverId(), &IDTextEditingController::textChanged, this, [this] { refreshIdBlock(); });
    refreshIdBlock();

    // Reading the build flags may throw. A failure is logged and the page stays up with
    // incoming-only off and no update-link read scheduled.
    try {
        _incomingOnly = ctx.core().isIncomingOnly();
        // Unless this is a custom client, the update link is read once, a second after start.
        if (!isCustomClient(ctx)) {
            _updateLinkTimer = new ClockTimer(ctx.clock(), this);
            _updateLinkTimer->start(kUpdateLinkDelayMs, [this] { spawn(readUpdateLink(), QStringLiteral("read the update link")); }, false);
        }
    } catch (...) {
        qDebug().noquote() << "Failed to read the build flags of the home page:" << currentExceptionText();
    }
    // Every tick spawns its own refresh task, and refresh checks QPointers after each await, so a
    // task outliving the page stops there.
    _refreshTimer = periodic_immediate(ctx.clock(), kRefreshMs, this,
                                       [this] { spawn(refresh(), QStringLiteral("refresh the home page")); });
    // The stop-service flag is put in the registry under kStopServiceTag and kept as _stopService
    // for refresh to update.
    _stopService = ctx.registry().put(QString::fromLatin1(kStopServiceTag), std::make_unique<Observable<bool>>(false));
    installMainWindowHandlers(ctx);
    HomePageHooks& hooks = HomePageHooks::of(ctx);
    // The returned canceller is kept and run in the destructor to stop listening.
    if (hooks.listenUniLinks) _cancelLinks = hooks.listenUniLinks(ctx);
}

// Kept in the registry under a fixed key, created empty on first use and marked permanent, so
// hooks set before any page exists are found.
HomePageHooks& HomePageHooks::of(WindowContext& ctx) {
    return *ctx.registry().findOrPut<HomePageHooks>(
        QStringLiteral("homePageHooks"), [] { return std::make_unique<HomePageHooks>(); }, /*permanent=*/true);
}

DesktopHomePage::~DesktopHomePage() {
    if (_cancelLinks) _cancelLinks();
    // Removes the entry only if it still holds this page's flag, so a flag put there later by
    // another page stays.
    if (_ctx && _stopService && _ctx->registry().find<Observable<bool>>(QString::fromLatin1(kStopServiceTag)) == _stopService)
        _ctx->registry().remove(QString::fromLatin1(kStopServiceTag));
}

QWidget* DesktopHomePage::buildLeftPanel() {
    auto* panel = new LeftPanel;
    panel->setObjectName(QStringLiteral("homeLeftPanel"));
    panel->setFixedWidth(kLeftPanelWidth);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(14, 22, 15, 16);
    v->setSpacing(0);

    v->addWidget(logoLabel(154, 118), 0, Qt::AlignHCenter);
    v->addSpacing(10);
    v->addWidget(label(QStringLiteral("Pallisant Remote"), pxFont(20, QFont::Bold), Qt::white));
    v->addSpacing(2);
    v->addWidget(label(QStringLiteral("Acesso remoto atendido"), pxFont(12), white(0.62)));
    v->addSpacing(18);

    // ID block.
    QFrame* idBlock = card(QStringLiteral("homeIdBlock"));
    auto* idLayout = new QVBoxLayout(idBlock);
    idLayout->setContentsMargins(12, 10, 6, 12);
    idLayout->setSpacing(6);
    auto* idHeader = new QHBoxLayout;
    idHeader->setSpacing(7);
    idHeader->addWidget(iconLabel(QStringLiteral("badge"), kAmber, 18));
    idHeader->addWidget(label(QStringLiteral("ID deste equipamento"), pxFont(11), white(0.72)), 1);
    // The copy control wraps the icon, and copyId ignores taps while the ID is empty.
    auto* copy = new TapArea([this] { copyId(); });
    copy->setObjectName(QStringLiteral("homeIdCopy"));
    copy->setFixedSize(24, 24);
    auto* copyLayout = new QHBoxLayout(copy);
    copyLayout->setContentsMargins(3, 3, 3, 3);
    copyLayout->addWidget(iconLabel(QStringLiteral("copy"), white(0.8), 18));
    copy->setToolTip(translate(QStringLiteral("Copy")));
    idHeader->addWidget(copy);
    idLayout->addLayout(idHeader);
    _idValue = label(QString(), pxFont(20, QFont::Bold), Qt::white);
    _idValue->setObjectName(QStringLiteral("homeIdValue"));
    // The ID is selectable, so it can also be copied by hand.
    _idValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    idLayout->addWidget(_idValue);
    v->addWidget(idBlock);
    v->addSpacing(12);

    // Password block.
    QFrame* pwBlock = card(QStringLiteral("homePasswordBlock"));
    auto* pwLayout = new QVBoxLayout(pwBlock);
    pwLayout->setContentsMargins(12, 10, 12, 12);
    pwLayout->setSpacing(10);
    auto* pwHeader = new QHBoxLayout;
    pwHeader->setSpacing(8);
    pwHeader->addWidget(iconLabel(QStringLiteral("lock"), kAmber, 18));
    pwHeader->addWidget(label(QStringLiteral("Senha fixa"), pxFont(11), white(0.72)), 1);
    pwLayout->addLayout(pwHeader);
    auto* setPassword = new QPushButton(QStringLiteral("Definir senha"));
    setPassword->setObjectName(QStringLiteral("homeSetPassword"));
    setPassword->setFixedHeight(34);
    setPassword->setCursor(Qt::PointingHandCursor);
    setPassword->setFont(pxFont(13, QFont::Bold));
    setPassword->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; }"
                                              "QPushButton:hover { background: #F7D260; }"
                                              "QPushButton:pressed { background: #D9AD22; }")
                                   .arg(rgba(kAmber), rgba(kNearBlack)));
    // The dialog runs as a spawned task. Its follow-up captures a QPointer to this page, so a
    // password set after the page is gone skips the server updates.
    connect(setPassword, &QPushButton::clicked, this, [this] {
        QPointer<DesktopHomePage> self(this);
        spawn(setPasswordDialog(_ctx, [self] { return runAfterPasswordSet(self); }), QStringLiteral("open the set-password dialog"));
    });
    pwLayout->addWidget(setPassword);
    v->addWidget(pwBlock);
    v->addSpacing(14);

    // Status block: fixed, it follows no state.
    auto* status = new QHBoxLayout;
    status->setContentsMargins(4, 0, 0, 0);
    status->setSpacing(8);
    auto* dot = new QLabel;
    dot->setFixedSize(9, 9);
    // A 9×9 square with radius 4 draws as a dot.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(rgba(kGreen)));
    status->addWidget(dot);
    QLabel* waiting = label(QStringLiteral("Aguardando solicitação"), pxFont(13), white(0.85));
    waiting->setObjectName(QStringLiteral("homeStatus"));
    status->addWidget(waiting, 1);
    v->addLayout(status);

    v->addStretch(1);

    // onOpenSettings is set from outside the page; without it, a tap only logs.
    auto* settings = new TapArea([this] {
        if (onOpenSettings) onOpenSettings();
        else qDebug().noquote() << "Failed to open the settings: no tab page";
    });
    settings->setObjectName(QStringLiteral("homeSettingsLink"));
    auto* sLayout = new QHBoxLayout(settings);
    sLayout->setContentsMargins(4, 6, 4, 6);
    sLayout->setSpacing(8);
    sLayout->addWidget(iconLabel(QStringLiteral("settings"), white(0.75), 18));
    sLayout->addWidget(label(translate(QStringLiteral("Settings")), pxFont(13), white(0.85)), 1);
    v->addWidget(settings);
    return panel;
}

QWidget* DesktopHomePage::buildRightArea() {
    auto* area = new GradientArea;
    area->setObjectName(QStringLiteral("homeRightArea"));
    auto* v = new QVBoxLayout(area);
    v->setContentsMargins(36, 32, 36, 28);
    v->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(18);
    header->addWidget(logoLabel(94, 72), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    titles->addWidget(label(QStringLiteral("Suporte Pallisant"), pxFont(28, QFont::ExtraBold), Qt::white));
    QLabel* subtitle = label(QStringLiteral("Este computador está pronto para receber atendimento remoto seguro."), pxFont(14),
                             white(0.68));
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    v->addLayout(header);
    v->addSpacing(28);

    auto* cards = new QWidget;
    cards->setObjectName(QStringLiteral("homeFeatureCards"));
    // With 14 px spacing, the three fixed-size cards wrap onto more rows as the area narrows.
    auto* flow = new FlowLayout(cards, 14);
    flow->addWidget(featureCard(QStringLiteral("touch"), QStringLiteral("Modo atendido"),
                                QStringLiteral("Toda sessão precisa ser aprovada neste computador.")));
    flow->addWidget(featureCard(QStringLiteral("lock"), QStringLiteral("Senha fixa opcional"),
                                QStringLiteral("Defina uma senha permanente quando precisar de acesso sem aprovar no local.")));
    flow->addWidget(featureCard(QStringLiteral("support"), QStringLiteral("Somente receptivo"),
                                QStringLiteral("Esta instalação não inicia acessos para outros dispositivos.")));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the parent layout ask FlowLayout how tall the wrapped cards are at a
    // given width.
    policy.setHeightForWidth(true);
    cards->setSizePolicy(policy);
    v->addWidget(cards);

    v->addStretch(1);

    QFrame* box = card(QStringLiteral("homeInstructionBox"));
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(16, 14, 16, 14);
    h->setSpacing(12);
    h->addWidget(iconLabel(QStringLiteral("info"), kAmber, 22), 0, Qt::AlignTop);
    QLabel* text = label(QStringLiteral("Quando um técnico solicitar acesso, confira o nome exibido e clique em Aceitar para "
                                        "liberar a sessão."),
                         pxFont(13), white(0.85));
    text->setWordWrap(true);
    h->addWidget(text, 1);
    v->addWidget(box);
    return area;
}

// Shows a placeholder while there is no server model or the trimmed ID is still empty.
QString DesktopHomePage::shownId() const {
    if (!_server) return QStringLiteral("Gerando ...");
    const QString id = _server->serverId().text().trimmed();
    return id.isEmpty() ? QStringLiteral("Gerando ...") : id;
}

void DesktopHomePage::refreshIdBlock() {
    if (_idValue) _idValue->setText(shownId());
}

// Copies the trimmed ID and confirms it with a toast. With no ID yet, nothing is copied and no
// toast shows.
void DesktopHomePage::copyId() {
    if (!_server) return;
    const QString id = _server->serverId().text().trimmed();
    if (id.isEmpty()) return;
    QGuiApplication::clipboard()->setText(id);
    showToast(this, translate(QStringLiteral("Copied")));
}

// Runs after a non-empty password is stored. It sets the approve mode to the context's default,
// sets verification to use-both-passwords, then reloads the password model, in that order. A
// server model that goes away between awaits stops the chain.
QCoro::Task<> DesktopHomePage::afterPasswordSet() {
    QPointer<DesktopHomePage> self(this);
    QPointer<ServerModel> server = _server;
    if (!server || !_ctx) co_return;
    co_await server->setApproveMode(defaultOptionApproveMode(*_ctx));
    if (!server) co_return;
    co_await server->setVerificationMethod(QStringLiteral("use-both-passwords"));
    if (!server) co_return;
    co_await server->updatePasswordModel();
}

// rebuilt is emitted only on a change: once when the core's error text differs from the last seen,
// and once when stop-service differs from the registry flag, which is updated first. A tick where
// nothing changed emits nothing.
QCoro::Task<> DesktopHomePage::refresh() {
    QPointer<DesktopHomePage> self(this);
    QPointer<WindowContext> ctx = _ctx;
    if (!ctx || !_server) co_return;
    co_await _server->fetchID();
    if (!self || !ctx) co_return;
    const QString error = co_await ctx->core().mainGetError();
    if (!self || !ctx) co_return;
    if (error != _serviceError) {
        _serviceError = error;
        Q_EMIT rebuilt();
    }
    const bool stopped = co_await mainGetBoolOption(ctx, QStringLiteral("stop-service"));
    if (!self) co_return;
    // With no registry flag, the option is read but not recorded.
    if (_stopService && _stopService->value() != stopped) {
        _stopService->set(stopped);
        Q_EMIT rebuilt();
    }
}

// An empty link leaves _updateLink as it was and emits nothing.
QCoro::Task<> DesktopHomePage::readUpdateLink() {
    QPointer<DesktopHomePage> self(this);
    if (!_ctx) co_return;
    const QString link = co_await _ctx->core().mainGetSoftwareUpdateUrl();
    if (!self || link.isEmpty()) co_return;
    _updateLink = link;
    Q_EMIT rebuilt();
}

// The window is resized only on the first show and only for the incoming-only layout. The
// zero-delay timer waits until the widgets have their shown sizes.
void DesktopHomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_shownOnce) return;
    _shownOnce = true;
    if (_incomingOnly) QTimer::singleShot(0, this, [this] { updateWindowSize(); });
}

void DesktopHomePage::updateWindowSize() {
    // The receive-only layout measures nothing unless a measuring widget is set.
    if (!_ctx || !measuringWidget) return;
    const QSizeF size = measuringWidget->size();
    // The stored home size minus 11 by 38 is compared with the measured size. For example, a
    // stored 611×438 matches a measured 600×400, and the method returns without resizing.
    const QSizeF stored = getIncomingOnlyHomeSize(*_ctx) - QSizeF(11, 38);
    if (size == stored) return;
    setIncomingOnlyHomeContentSize(*_ctx, size);
    // The new content size is stored first, and the window is then sized to the home size read
    // back after storing.
    if (WindowControl* control = WindowHost::instance().controlOf(*_ctx)) control->setSize(getIncomingOnlyHomeSize(*_ctx));
}
