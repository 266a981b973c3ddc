/*
 * Builds and shows the program's message boxes through an OverlayDialogManager. msgBox reads the
 * type word to pick the icon, colour and buttons, wraps the translated title and text (with
 * clickable web links) in a CustomAlertDialog, and shows it under a tag made from all its inputs
 * after dismissing every other dialog of the manager. msgBoxCommon shows caller-built content and
 * buttons beside the existing dialogs. Closures hold the manager and window context through
 * QPointer, since a button may be pressed after either is gone. ReconnectCountDownButton adds a
 * Reconnect button whose label counts down once per second on the window's clock.
 */
#include "ui/dialogs/msgbox.h"

#include "foundation/clock.h"
#include "foundation/observable.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "models/windows/web_link.h"
#include "models/windows/desktop_tab_controller.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "foundation/window_context.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Awaits the dialog task only so spawn can run it to completion; the bool result is dropped.
QCoro::Task<> ignoreResult(QCoro::Task<DialogResult<bool>> task) { co_await std::move(task); }

// The label is returned without a parent; the caller's layout takes ownership when it adds it.
QLabel* selectableLabel(const QString& text, int pixelSize) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    return label;
}

}  // namespace

// ---- texts ----

QString translateText(const QString& text) {
    static const QString kSep = QStringLiteral(": ");
    // indexOf > 0 requires the separator after the first character, so "Failed to connect:
    // timeout" becomes translate("Failed to connect") + ": " + translate("timeout").
    if (text.startsWith(QLatin1String("Failed")) && text.indexOf(kSep) > 0) {
        QStringList pieces = text.split(kSep);
        for (QString& piece : pieces) piece = translate(piece);
        return pieces.join(kSep);
    }
    const QStringList words = text.split(QLatin1Char(' '));
    // "x_tip some words" becomes translate("x_tip") + " " + translate("some words"); a lone
    // "x_tip" has one word and falls through to a whole-text translation.
    if (words.size() >= 2 && words.first().endsWith(QLatin1String("_tip"))) {
        const QString first = words.first();
        return translate(first) + QLatin1Char(' ') + translate(text.mid(first.size() + 1));
    }
    return translate(text);
}

// Splits text into alternating plain and link spans in order; text with no accepted link gives a
// single plain span, and empty text gives an empty list.
QList<DialogContentSpan> dialogContentSpans(const QString& text) {
    static const QRegularExpression kLink(QStringLiteral("(https?://[^\\s]+)"));
    static const QRegularExpression kTrailing(QStringLiteral("[.,;!?]+$"));
    QList<DialogContentSpan> spans;
    qsizetype last = 0;
    auto it = kLink.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        QString target = m.captured(1);
        // The shown span keeps any trailing punctuation while the opened target drops it, e.g. a
        // match ending in "." shows the dot but opens the address without it.
        target.remove(kTrailing);
        // Only an address the browser would be given becomes a link; anything else stays text.
        if (!isWebUrl(target)) continue;
        // A rejected match does not advance last, so its text is absorbed into the next plain
        // span.
        if (m.capturedStart() > last) spans.append({text.mid(last, m.capturedStart() - last), false, {}});
        spans.append({m.captured(1), true, target});
        last = m.capturedEnd();
    }
    if (last < text.size()) spans.append({text.mid(last), false, {}});
    return spans;
}

QWidget* createDialogContent(const QString& text) {
    const QList<DialogContentSpan> spans = dialogContentSpans(text);
    // Without a link the text is shown as plain text, so characters such as < or & need no
    // escaping.
    const bool hasLink = std::any_of(spans.begin(), spans.end(), [](const DialogContentSpan& s) { return s.isLink; });
    if (!hasLink) {
        auto* label = selectableLabel(text, 15);
        label->setObjectName(QStringLiteral("dialogContentText"));
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    QString html;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const DialogContentSpan& s = spans.at(i);
        QString escaped = s.text.toHtmlEscaped();
        // Rich text ignores raw newlines, so each becomes <br> after escaping to keep line breaks.
        escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        if (s.isLink) {
            // The href carries only the span's index, not the address, so the click handler looks
            // up the unmodified target from the captured spans.
            html += QStringLiteral("<a href=\"span:%1\" style=\"color:#2196F3; text-decoration:underline;\">%2</a>")
                        .arg(i)
                        .arg(escaped);
        } else {
            html += escaped;
        }
    }
    auto* label = selectableLabel(html, 15);
    label->setObjectName(QStringLiteral("dialogContentText"));
    label->setTextFormat(Qt::RichText);
    // This replaces the flags set by selectableLabel, so in the link case keyboard selection is
    // off and mouse link activation is on.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // Keeps Qt from opening the internal span: href itself; activation is handled by the lambda
    // below.
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label, [spans](const QString& href) {
        bool ok = false;
        // mid(5) drops the "span:" prefix; a non-numeric rest, an index out of range or a plain
        // span is ignored.
        const int index = href.mid(5).toInt(&ok);
        if (!ok || index < 0 || index >= spans.size() || !spans.at(index).isLink) return;
        launchWebUrl(spans.at(index).target);
    });
    return label;
}

QString msgboxIconName(const QString& t) {
    // Later matches overwrite earlier ones, so "error-info" ends as "info", and a type matching
    // none returns empty.
    QString name;
    if (t.contains(QLatin1String("error")) || t == QLatin1String("re-input-password")) name = QStringLiteral("cancel");
    if (t.contains(QLatin1String("success"))) name = QStringLiteral("check");
    if (t == QLatin1String("wait-uac") || t == QLatin1String("wait-remote-accept-nook")) name = QStringLiteral("hourglass");
    if (t == QLatin1String("on-uac") || t == QLatin1String("on-foreground-elevated")) name = QStringLiteral("shield");
    if (t.contains(QLatin1String("info"))) name = QStringLiteral("info");
    return name;
}

QColor msgboxColor(const QString& t) {
    // The first match wins, unlike msgboxIconName: "error-success" gets the success colour while
    // its icon, set last by the success check, is "check".
    if (t == QLatin1String("input-password") || t == QLatin1String("custom-os-password")) return QColor::fromRgba(0xFFAD448E);
    if (t.contains(QLatin1String("success"))) return QColor::fromRgba(0xFF32BEA6);
    if (t.contains(QLatin1String("error")) || t == QLatin1String("re-input-password")) return QColor::fromRgba(0xFFE04F5F);
    return QColor::fromRgba(0xFF2C8CFF);
}

QWidget* msgboxIcon(const QString& type) {
    const QString name = msgboxIconName(type);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("msgboxIcon"));
    if (name.isEmpty()) {
        // A zero-size box keeps the row's structure the same whether or not an icon is shown.
        box->setFixedSize(0, 0);
        return box;
    }
    box->setProperty("iconName", name);
    box->setProperty("iconColor", msgboxColor(type));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 16, 0);
    auto* label = new QLabel;
    // Drawn at 50 logical pixels with ratio 2.0, i.e. a 100 by 100 pixmap, to stay sharp on
    // high-density screens.
    label->setPixmap(dialogstyle::iconPixmap(name, msgboxColor(type), 50, 2.0));
    label->setFixedSize(50, 50);
    layout->addWidget(label, 0, Qt::AlignTop);
    return box;
}

QWidget* msgboxContent(const QString& type, const QString& title, const QString& text) {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("msgboxContent"));
    auto* outer = new QVBoxLayout(root);
    // The extra 12 at the bottom separates the body from the action row.
    outer->setContentsMargins(0, 0, 0, 12);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(msgboxIcon(type), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* titleLabel = selectableLabel(translate(title), 21);
    titleLabel->setObjectName(QStringLiteral("msgboxTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    column->addWidget(titleLabel);
    // The body goes through translateText, not translate, so "Failed…: …" and "…_tip" texts are
    // translated piecewise.
    column->addWidget(createDialogContent(translateText(text)));
    column->addStretch(1);
    row->addLayout(column, 1);
    outer->addLayout(row);
    // Short texts keep a comfortable width; long ones fill the 500 of the content box and wrap.
    const int iconWidth = msgboxIconName(type).isEmpty() ? 0 : 66;
    const QString body = translateText(text);
    // The title is measured in its own 21 px font and each body line in 15 px; the widest wins.
    int textWidth = QFontMetrics(titleLabel->font()).horizontalAdvance(titleLabel->text());
    QFont bodyFont = titleLabel->font();
    bodyFont.setPixelSize(15);
    for (const QString& line : body.split(QLatin1Char('\n'))) {
        textWidth = qMax(textWidth, QFontMetrics(bodyFont).horizontalAdvance(line));
    }
    // Example: icon 66 plus text 300 plus 8 gives 374, within the 340 to 500 range; a 600 wide
    // text is clamped to 500 and wraps.
    root->setMinimumWidth(qBound(340, iconWidth + textWidth + 8, 500));
    return root;
}

// ---- closing ----

void closeConnection(WindowContext* context, const std::optional<QString>& id) {
    // A missing context closes nothing and logs nothing.
    if (!context) return;
    auto* controller = context->tabController();
    if (!controller) {
        qDebug().noquote() << QStringLiteral("Failed to close connection: no tab controller in this window");
        return;
    }
    // With id empty the controller picks the tab itself; the header states it is the selected one.
    controller->closeBy(id);
}

// ---- count-down button ----

ReconnectCountDownButton::ReconnectCountDownButton(int seconds, std::function<void()> onPressed,
                                                   WindowContext* context, QWidget* parent)
    : QWidget(parent), _countdownSeconds(seconds) {
    setObjectName(QStringLiteral("reconnectCountDown"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The fourth button option is set to true here as for Cancel; the label is replaced at once by
    // refreshLabel.
    _button = dialogButton(QStringLiteral("Reconnect"), std::move(onPressed), DialogButtonOptions{QIcon(), true, {}, {}});
    _button->setObjectName(QStringLiteral("reconnectButton"));
    layout->addWidget(_button);
    refreshLabel();
    // Without a context the system clock drives the count, so the count-down can follow the
    // window's own clock when one exists.
    _timer = new ClockTimer(context ? context->clock() : Clock::system(), this);
    _timer->start(1000, [this] {
        // E.g. 5 seconds shows "Reconnect (5s)", then (4s) after one tick, down to (0s); the next
        // tick at 0 stops the timer and the label stays at 0.
        if (_countdownSeconds > 0) {
            --_countdownSeconds;
            refreshLabel();
        } else {
            _timer->stop();
        }
    });
}

void ReconnectCountDownButton::setOnPressed(std::function<void()> onPressed) {
    // Replaces the action at any count; an empty function leaves the button with no action.
    _button->setOnPressed(std::move(onPressed));
}

void ReconnectCountDownButton::refreshLabel() {
    _button->setText(QStringLiteral("%1 (%2s)").arg(translate(QStringLiteral("Reconnect"))).arg(_countdownSeconds));
}

// ---- the boxes ----

void msgBox(const QString& sessionId, const QString& type, const QString& title, const QString& text,
            const QString& link, OverlayDialogManager& dialogManager, const MsgBoxOptions& options) {
    // Every open dialog of this manager ends as dismissed by the program before the box is built.
    dialogManager.dismissAll();

    // E.g. "connecting", "success" or any type with "nook" has no OK; "error" has OK but no Cancel
    // unless options.hasCancel says otherwise.
    const bool showOk = !(type == QLatin1String("connecting") || type == QLatin1String("success") ||
                          type.contains(QLatin1String("nook")));
    const bool showCancel =
        options.hasCancel.value_or(!(type.contains(QLatin1String("error")) || type.contains(QLatin1String("nocancel")) ||
                                     type == QLatin1String("restarting")));
    const bool showClose = type.contains(QLatin1String("hasclose"));
    // Needs both a non-empty reconnect action and the exact title "Connection Error"; any other
    // title shows no Reconnect button.
    const bool showReconnect = options.reconnect && title == QLatin1String("Connection Error");

    // The closures below may run after this call returns, so the manager and context are held
    // weakly and checked before use.
    QPointer<OverlayDialogManager> dm(&dialogManager);
    QPointer<WindowContext> context = dialogManager.context();
    auto cancel = [dm] {
        if (dm) dm->dismissAll();
    };
    auto submit = [dm, context, type] {
        if (dm) dm->dismissAll();
        const bool portForward = context && context->desktopType == DesktopType::portForward;
        // OK closes the selected session tab, except for "custom" types and port-forward windows,
        // which stay open.
        if (!type.contains(QLatin1String("custom")) && !portForward) closeConnection(context);
    };
    auto jumplink = [link] { launchWebUrl(link); };

    const ReconnectAction reconnect = options.reconnect;
    const std::optional<int> reconnectTimeout = options.reconnectTimeout;
    auto builder = [=](DialogController<bool>) -> QWidget* {
        // Each prepend puts the button before the earlier ones, so the final order is JumpLink,
        // Reconnect, Close, Cancel, OK.
        QList<QWidget*> buttons;  // each inserted at the front
        if (showOk) {
            auto* ok = dialogButton(QStringLiteral("OK"), submit);
            ok->setObjectName(QStringLiteral("msgboxOk"));
            buttons.prepend(ok);
        }
        if (showCancel) {
            auto* b = dialogButton(QStringLiteral("Cancel"), cancel, DialogButtonOptions{QIcon(), true, {}, {}});
            b->setObjectName(QStringLiteral("msgboxCancel"));
            buttons.prepend(b);
        }
        if (showClose) {
            auto* b = dialogButton(QStringLiteral("Close"), cancel);
            b->setObjectName(QStringLiteral("msgboxClose"));
            buttons.prepend(b);
        }
        if (showReconnect) {
            QWidget* holder;
            // Parented to the holder below, so the flag is deleted with the button and the
            // QPointer in press sees it gone.
            auto* allowed = new Observable<bool>(true);
            std::function<void(std::function<void()>)> setAction;
            if (reconnectTimeout) {
                auto* cd = new ReconnectCountDownButton(*reconnectTimeout, {}, context);
                holder = cd;
                setAction = [cd](std::function<void()> a) { cd->setOnPressed(std::move(a)); };
            } else {
                auto* b = dialogButton(QStringLiteral("Reconnect"), {}, DialogButtonOptions{QIcon(), true, {}, {}});
                b->setObjectName(QStringLiteral("reconnectButton"));
                holder = b;
                setAction = [b](std::function<void()> a) { b->setOnPressed(std::move(a)); };
            }
            allowed->setParent(holder);
            QPointer<Observable<bool>> flag(allowed);
            auto press = [flag, dm, reconnect, sessionId] {
                if (!flag || !flag->value()) return;
                // Clearing the flag first makes the first press the only one: the change signal
                // runs refresh, which takes the button's action away.
                flag->set(false);
                if (dm) reconnect(*dm, sessionId, false);
            };
            auto refresh = [flag, setAction, press] {
                // An empty function leaves the button with no action while the flag is false.
                if (flag) setAction(flag->value() ? std::function<void()>(press) : std::function<void()>());
            };
            QObject::connect(allowed, &ObservableBase::changed, holder, refresh);
            // The first call installs the press action before the dialog is shown.
            refresh();
            buttons.prepend(holder);
        }
        if (!link.isEmpty()) {
            auto* b = dialogButton(QStringLiteral("JumpLink"), jumplink);
            b->setObjectName(QStringLiteral("msgboxJumpLink"));
            buttons.prepend(b);
        }

        CustomAlertDialog::Params p;
        p.content = msgboxContent(type, title, text);
        p.actions = buttons;
        p.contentMaxWidth = 500;
        // Only boxes that show OK submit from the dialog itself, and only boxes with Cancel handle
        // a cancel.
        if (showOk) p.onSubmit = submit;
        if (showCancel) p.onCancel = cancel;
        auto* dialog = new CustomAlertDialog(p);
        dialog->setProperty("msgboxType", type);
        return dialog;
    };

    // The same session, type, title, text and link give the same tag, so showing an identical box
    // again replaces the entry under that tag.
    const QString tag = QStringList{sessionId, type, title, text, link}.join(QLatin1Char('-'));
    spawn(ignoreResult(dialogManager.show<bool>(builder, OverlayDialogManager::ShowOptions{tag, false, false})),
          QStringLiteral("show message box"));
}

void msgBoxCommon(OverlayDialogManager& dialogManager, const QString& title, QWidget* content,
                  const QList<QWidget*>& buttons) {
    // The builder may run later or never, so the content and buttons are held through QPointer and
    // any already deleted are skipped.
    QPointer<QWidget> contentGuard(content);
    QList<QPointer<QWidget>> buttonGuards;
    for (QWidget* b : buttons) buttonGuards << b;
    auto builder = [title, contentGuard, buttonGuards](DialogController<bool> c) -> QWidget* {
        auto* titleLabel = selectableLabel(translate(title), 21);
        titleLabel->setObjectName(QStringLiteral("msgboxTitle"));
        titleLabel->setTextFormat(Qt::PlainText);
        CustomAlertDialog::Params p;
        p.title = titleLabel;
        p.content = contentGuard.data();
        QList<QWidget*> actions;
        for (const auto& b : buttonGuards) {
            if (b) actions << b.data();
        }
        p.actions = actions;
        p.contentMaxWidth = 500;
        // Escape or a cancel closes through the controller, ending the dialog with no submit
        // action.
        p.onCancel = [c] { c.close(); };
        return new CustomAlertDialog(p);
    };
    auto task = dialogManager.show<bool>(builder);
    // Without an overlay the unshown widgets are ours to delete.
    if (task.isReady()) {
        // Only parentless widgets are deleted here; one that already has a parent is left to its
        // owner.
        if (contentGuard && !contentGuard->parent()) delete contentGuard.data();
        for (const auto& b : buttonGuards) {
            if (b && !b->parent()) delete b.data();
        }
    }
    spawn(ignoreResult(std::move(task)), QStringLiteral("show message box"));
}
