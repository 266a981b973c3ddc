/*
 * Runs the sign-in flow: the login dialog with a username and password form plus a list of
 * external providers, the follow-up verification-code dialog, and the log-out confirmation.
 * LoginView tracks the one running method in _method (empty when idle, kPasswordMethod for the
 * password login, otherwise a provider's name), and its buttons and the provider entries consult
 * it so that one login runs at a time. Each provider is a WidgetOP that asks the core to start its
 * external login, polls the core's state on a ClockTimer, opens the reported page, and hands the
 * final auth body back to the view through hooks. Login replies go through handleLoginResponse,
 * which stores the token and closes, or opens verificationCodeDialog for an email or two-factor
 * code. The coroutines hold QPointer guards and recheck them after awaits, since the dialog or the
 * window can be gone by then.
 */
#include "ui/account/login.h"

#include "bridge/kestrine.h"
#include "foundation/clock.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/account/http_service.h"
#include "models/account/user_model.h"
#include "models/windows/web_link.h"
#include "ui/theme.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/dialogs/toast.h"
#include "ui/account/verification_code_field.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The method name the password login writes into LoginView::_method; every other non-empty method
// is a provider's name.
const QString kPasswordMethod = QStringLiteral("kestrine");
// Milliseconds before loginDialog repeats the focus call on the name field.
constexpr int kSecondFocusMs = 100;
// Limit for a server-supplied provider icon, compared with the string's length before UTF-8
// conversion; a longer icon is ignored and the bundled asset is used.
constexpr qsizetype kMaxIconSvgBytes = 64 * 1024;

// Compact UTF-8 JSON of the object; an empty object gives "{}".
QString jsonText(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }

// A RequestException's error goes through translate; any other exception shows with the "Unknown
// Error: " prefix and its what(). passwordLogin puts it under the password field, the verification
// dialog under the code field.
QString errorText(const std::exception& e) {
    if (const auto* request = dynamic_cast<const RequestException*>(&e)) return translate(request->error);
    return QStringLiteral("Unknown Error: ") + QString::fromUtf8(e.what());
}

// A sign-in that got no reply says what did not answer (the proxy, the API server) and why; none
// for every other failure.
std::optional<QString> noAnswerText(const std::exception& e) {
    // Only an HttpError carries the no-answer details; any other exception gives nullopt, and the
    // caller then falls back to errorText.
    const auto* http = dynamic_cast<const HttpError*>(&e);
    if (!http) return std::nullopt;
    const HttpError::NoAnswer& n = http->noAnswer();
    QString text;
    switch (n.from) {
    // An HttpError that did get a reply is an ordinary failure, not a no-answer case.
    case NoAnswerFrom::none: return std::nullopt;
    case NoAnswerFrom::proxy: text = translate(QStringLiteral("The proxy did not answer")); break;
    case NoAnswerFrom::server:
        text = translate(n.throughProxy ? QStringLiteral("The API server did not answer through the proxy")
                                        : QStringLiteral("The API server did not answer"));
        break;
    }
    // Example: a server miss through the proxy with where "W" and cause "C" reads "The API server
    // did not answer through the proxy (W): C", the first part translated.
    if (!n.where.isEmpty()) text += QStringLiteral(" (") + n.where + QLatin1Char(')');
    if (!n.cause.isEmpty()) text += QStringLiteral(": ") + n.cause;
    return text;
}

// The dialog's own error line, for what concerns the sign-in as a whole rather than one field:
// an error mark and the text on a tinted band. Its texts come from outside (a server's address, a
// transport's cause): shown as written.
class ErrorLine : public QFrame {
public:
    // Starts hidden until setError gets a non-empty text; the text is plain, wraps and can be
    // selected with the mouse.
    ErrorLine() {
        setObjectName(QStringLiteral("loginErrorBox"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 7, 10, 7);
        row->setSpacing(8);
        _icon = new QLabel;
        _icon->setFixedSize(16, 16);
        row->addWidget(_icon, 0, Qt::AlignTop);
        _text = new QLabel;
        _text->setObjectName(QStringLiteral("loginError"));
        _text->setTextFormat(Qt::PlainText);
        _text->setWordWrap(true);
        _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont f = _text->font();
        f.setPixelSize(12);
        _text->setFont(f);
        row->addWidget(_text, 1);
        setVisible(false);
    }
    // The empty text hides the line.
    void setError(const QString& text) {
        // restyle returns at once when the theme has not changed since the last style sheet, so
        // calling it on every setError is cheap.
        _text->setText(text);
        setVisible(!text.isEmpty());
        restyle();
    }

protected:
    void changeEvent(QEvent* event) override {
        QFrame::changeEvent(event);
        const QEvent::Type t = event->type();
        // ParentChange matters because restyle reads the theme from the parent; without a parent
        // it does nothing.
        if (t == QEvent::PaletteChange || t == QEvent::StyleChange || t == QEvent::ParentChange) restyle();
    }
    // Also restyles when shown, in case the theme changed while the line was hidden.
    void showEvent(QShowEvent* event) override {
        QFrame::showEvent(event);
        restyle();
    }

private:
    void restyle() {
        // Read from the dialog around it: this frame's own palette follows its style sheet.
        if (!parentWidget()) return;
        const int dark = dialogstyle::isDark(parentWidget()) ? 1 : 0;
        if (dark == _styledDark) return;  // setting the style sheet raises StyleChange again
        _styledDark = dark;
        const QColor error = dialogstyle::errorColor(dark);
        QColor band = error;
        // The band is the error color at low alpha, a little stronger on dark backgrounds; the
        // text keeps the full error color.
        band.setAlpha(dark ? 40 : 24);
        setStyleSheet(QStringLiteral("#loginErrorBox { background: rgba(%1,%2,%3,%4); border-radius: 8px; }"
                                     " #loginError { color: %5; }")
                          .arg(band.red()).arg(band.green()).arg(band.blue()).arg(band.alpha()).arg(error.name()));
        _icon->setPixmap(dialogstyle::icon(QStringLiteral("cancel"), error, 16).pixmap(16, 16));
    }
    QLabel* _icon = nullptr;
    QLabel* _text = nullptr;
    // -1 matches neither 0 nor 1, so the first restyle with a parent always applies a style sheet.
    int _styledDark = -1;
};

// Small line glyphs for the fields: "person" and "mail".
QIcon glyph(const QString& name, const QColor& color) {
    // Draws on a 48x48 transparent pixmap with a 3.5-wide pen; any name other than "person" draws
    // the envelope.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3.5));
    if (name == QLatin1String("person")) {
        p.drawEllipse(QPointF(24, 17), 8, 8);
        QPainterPath body;
        body.moveTo(9, 41);
        body.cubicTo(9, 30, 39, 30, 39, 41);
        p.drawPath(body);
    } else {
        p.drawRoundedRect(QRectF(7, 12, 34, 24), 3, 3);
        p.drawPolyline(QPolygonF({QPointF(8, 14), QPointF(24, 27), QPointF(40, 14)}));
    }
    return QIcon(pm);
}

// The title row: the title and a close icon that turns red under the pointer.
class TitleRow : public QWidget {
public:
    // With an empty onClose no close button is built and _close stays null; the event filter is
    // installed only on that button, so setCloseColor is reached only when it exists.
    TitleRow(const QString& title, std::function<void()> onClose) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        auto* text = new QLabel(title);
        text->setObjectName(QStringLiteral("dialogTitle"));
        QFont f = text->font();
        f.setPixelSize(18);
        f.setBold(true);
        text->setFont(f);
        row->addWidget(text, 1);
        if (onClose) {
            auto* close = new QPushButton;
            close->setObjectName(QStringLiteral("loginClose"));
            close->setFlat(true);
            close->setCursor(Qt::PointingHandCursor);
            close->setFixedSize(28, 28);
            close->setToolTip(translate(QStringLiteral("Close")));
            close->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
            close->installEventFilter(this);
            _close = close;
            setCloseColor(false);
            connect(close, &QPushButton::clicked, this, [onClose] { onClose(); });
            row->addWidget(close, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
    }

protected:
    // Swaps the icon color on Enter and Leave and passes the event on, so the button still gets
    // it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _close && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
            setCloseColor(event->type() == QEvent::Enter);
        return QWidget::eventFilter(watched, event);
    }

private:
    void setCloseColor(bool hovered) {
        // Hovered uses a fixed red; otherwise the hint color for the light or dark theme read from
        // this row.
        const QColor color = hovered ? QColor(0xFF, 0x52, 0x52) : dialogstyle::hintColor(dialogstyle::isDark(this));
        _close->setIcon(dialogstyle::icon(QStringLiteral("cancel"), color, 20));
        _close->setIconSize(QSize(20, 20));
    }
    QPushButton* _close = nullptr;
};

// A 0..0 range makes QProgressBar show a busy indicator with no value; it starts hidden and
// setInProgress or the verification refresh shows it.
QProgressBar* thinProgress() {
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("loginProgress"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(3);
    bar->setVisible(false);
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: rgba(128,128,128,40); }"
                                      " QProgressBar::chunk { background: #0071FF; }"));
    return bar;
}

// A reply of the login call, handled for the password login (storing on, with the dialog's
// close) and for an external login (storing off, no close).
struct ReplyHooks {
    std::function<void(const QString&)> setPasswordError;  // may outlive the dialog: guarded by its owner
    std::function<void()> clearInProgress;
    std::function<void(std::optional<bool>)> close;  // empty: no close
};

// Dispatches on response.type: "access_token" finishes the sign-in, "email_check" opens the
// verification dialog, and any other type, the empty or missing one included, reports a bad
// response through setPasswordError. ctx is rechecked after each await, because the window can
// close while the core call runs.
QCoro::Task<> handleLoginResponse(QPointer<WindowContext> ctx, LoginResponse response, bool storeResponse, ReplyHooks hooks) {
    const QString type = response.type.value_or(QString());
    if (type == QLatin1String("access_token")) {
        // A token reply without a token ends here with no error and no close; in passwordLogin the
        // code after the await then resets the view.
        if (!response.accessToken) co_return;
        if (storeResponse) {
            if (!ctx) co_return;
            co_await ctx->core().mainSetLocalOption(QStringLiteral("access_token"), *response.accessToken);
            if (!ctx) co_return;
            // A reply without a user stores an empty JSON object as user_info; the token is stored
            // first.
            const QJsonObject user = response.user ? response.user->toJson() : QJsonObject();
            co_await ctx->core().mainSetLocalOption(QStringLiteral("user_info"), jsonText(user));
        }
        // The password login's dialog closes with true here, and with false after a successful
        // verification step below.
        if (hooks.close) hooks.close(true);
        co_return;
    }
    if (type == QLatin1String("email_check")) {
        bool isEmail = true;
        const QString tfaType = response.tfaType.value_or(QString());
        // A missing tfaType or "email_check" means an email code, "tfa_check" means an
        // authenticator code, and any other value is rejected.
        if (!response.tfaType || tfaType == QLatin1String("email_check")) isEmail = true;
        else if (tfaType == QLatin1String("tfa_check")) isEmail = false;
        else {
            if (hooks.setPasswordError) hooks.setPasswordError(QStringLiteral("Failed, bad tfa type from server"));
            co_return;
        }
        // The progress bar goes before the code dialog opens, since the login dialog now just
        // waits on the verification result.
        if (hooks.clearInProgress) hooks.clearInProgress();
        if (!ctx) co_return;
        // Only a true result closes the login dialog; a cancelled code dialog leaves it open.
        const std::optional<bool> verified = co_await verificationCodeDialog(*ctx, response.user, response.secret, isEmail);
        if (verified == true && hooks.close) hooks.close(false);
        co_return;
    }
    if (hooks.setPasswordError) hooks.setPasswordError(QStringLiteral("Failed, bad response from server"));
}

// Null when the global FFI or its user model is missing; the callers turn null into a thrown
// error.
UserModel* userModelOf(WindowContext& ctx) {
    FFI* ffi = initGlobalFFI(ctx);
    return ffi ? ffi->userModel.get() : nullptr;
}

// ---- the login dialog's content ----

class LoginView : public QWidget {
public:
    // userName prefills the name field; autofocus is off on both fields because loginDialog sets
    // the focus itself.
    LoginView(WindowContext& ctx, const QString& userName) : _ctx(&ctx) {
        setObjectName(QStringLiteral("loginView"));
        setMinimumWidth(400);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);

        DialogTextField::Params nameParams;
        nameParams.title = translate(QStringLiteral("Username"));
        nameParams.prefixIcon = glyph(QStringLiteral("person"), dialogstyle::hintColor(false));
        nameParams.autofocus = false;
        _name = new DialogTextField(nameParams);
        _name->setObjectName(QStringLiteral("loginUsername"));
        _name->lineEdit()->setText(userName);
        v->addWidget(_name);

        PasswordWidget::Params passwordParams;
        passwordParams.autoFocus = false;
        _password = new PasswordWidget(passwordParams);
        _password->setObjectName(QStringLiteral("loginPassword"));
        v->addWidget(_password);

        // Typing clears only that field's own error; the dialog-wide error line stays until a new
        // attempt starts.
        connect(_name->lineEdit(), &QLineEdit::textEdited, this, [this] {
            if (_name->errorText()) _name->setErrorText(std::nullopt);
        });
        connect(_password->lineEdit(), &QLineEdit::textEdited, this, [this] {
            if (_passwordError) setPasswordError(std::nullopt);
        });

        _error = new ErrorLine;
        v->addWidget(_error);

        _progress = thinProgress();
        v->addWidget(_progress);
        v->addSpacing(6);
        DialogButtonOptions loginStyle;
        loginStyle.buttonStyle = QStringLiteral("min-width: 168px; max-width: 168px; min-height: 36px; max-height: 36px;");
        // startPasswordLogin itself refuses while a login runs, so the enabled state is not the
        // only guard.
        _login = dialogButton(QStringLiteral("Login"), [this] { startPasswordLogin(); }, loginStyle);
        _login->setObjectName(QStringLiteral("loginButton"));
        _login->setFixedSize(200, 38);
        v->addWidget(_login, 0, Qt::AlignHCenter);

        // The provider part, with the "or" label, the scrolling list and the manual-address row,
        // stays hidden until setProviders gets at least one usable entry.
        _providerPart = new QWidget;
        _providerPart->setObjectName(QStringLiteral("loginProviders"));
        auto* pv = new QVBoxLayout(_providerPart);
        pv->setContentsMargins(0, 8, 0, 0);
        pv->setSpacing(8);
        auto* orLabel = new QLabel(translate(QStringLiteral("or")));
        orLabel->setAlignment(Qt::AlignCenter);
        pv->addWidget(orLabel);
        _scroll = new QScrollArea;
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        // Room for the 200-wide provider buttons plus a vertical scroll bar; horizontal scrolling
        // is off.
        _scroll->setFixedWidth(200 + 16);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        pv->addWidget(_scroll, 0, Qt::AlignHCenter);
        pv->addWidget(buildManualRow());
        _providerPart->setVisible(false);
        v->addWidget(_providerPart);
    }

    // Set by loginDialog to close the overlay with a result; empty until then, so every caller
    // checks it before calling.
    std::function<void(std::optional<bool>)> close;

    DialogTextField* nameField() const { return _name; }
    QString currentMethod() const { return _method; }
    void setCurrentMethod(const QString& method) {
        // _lastProvider outlives the run, so handleAuthBody can still find the provider's entry
        // after _method has been cleared.
        if (!method.isEmpty() && method != kPasswordMethod) _lastProvider = method;
        if (!method.isEmpty()) setError(QString());  // a new attempt: the last one's error goes
        _method = method;
        refresh();
    }
    void setError(const QString& error) { _error->setError(error); }
    // Only shows or hides the bar; _inProgress also blocks a second password login in
    // startPasswordLogin.
    void setInProgress(bool busy) {
        _inProgress = busy;
        _progress->setVisible(busy);
    }
    void setPasswordError(const std::optional<QString>& error) {
        _passwordError = error;
        _password->setErrorText(error);
    }

    // Enter: the password login, unless another login runs.
    void submit() {
        // Any running method, the password login included, makes Enter do nothing.
        if (!_method.isEmpty()) return;
        startPasswordLogin();
    }

    void setProviders(const QJsonArray& providers) {
        // Old entries go through deleteLater; the old column is replaced, and deleted, by
        // QScrollArea::setWidget below.
        for (WidgetOP* entry : std::as_const(_entries)) entry->deleteLater();
        _entries.clear();
        auto* column = new QWidget;
        column->setObjectName(QStringLiteral("loginProviderColumn"));
        auto* cv = new QVBoxLayout(column);
        cv->setContentsMargins(0, 0, 0, 0);
        cv->setSpacing(6);
        // Each hook holds a QPointer to the view and does nothing once the view is destroyed,
        // because an entry's running coroutine may call it later.
        QPointer<LoginView> self(this);
        WidgetOP::Hooks hooks;
        hooks.currentMethod = [self] { return self ? self->_method : QString(); };
        hooks.setCurrentMethod = [self](const QString& m) { if (self) self->setCurrentMethod(m); };
        hooks.onAuthBody = [self](const QJsonObject& body) { if (self) self->handleAuthBody(body); };
        hooks.manualUrlChanged = [self] { if (self) self->refreshManualRow(); };
        int index = 0;
        for (const QJsonValue& value : providers) {
            // An entry needs an object with a string name; anything else is skipped and gets no
            // divider.
            if (!value.isObject() || !value.toObject().value(QStringLiteral("name")).isString()) {
                qDebug() << "[Login] Skipped a provider without a name";
                continue;
            }
            // Dividers go only between accepted entries: three entries get two dividers.
            if (index++ > 0) {
                auto* divider = new QFrame;
                divider->setFrameShape(QFrame::HLine);
                divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
                cv->addWidget(divider);
            }
            auto* entry = new WidgetOP(*_ctx, value.toObject(), hooks);
            _entries << entry;
            cv->addWidget(entry);
        }
        cv->addStretch(1);
        _scroll->setWidget(column);
        // A provider's status or failure line appears later: the list grows with it.
        column->installEventFilter(this);
        // An empty list, or one with no valid entry, keeps the provider part hidden.
        _providerPart->setVisible(!_entries.isEmpty());
        refresh();
        // always=true resizes even if the height seems unchanged, since the column is new.
        fitProviders(true);
    }

    QList<WidgetOP*> entries() const { return _entries; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The fit is posted with a zero timer, so it runs after the current event instead of in
        // the middle of the column's layout request.
        if (event->type() == QEvent::LayoutRequest && _scroll && watched == _scroll->widget())
            QTimer::singleShot(0, this, [this] { fitProviders(false); });
        return QWidget::eventFilter(watched, event);
    }

private:
    // The provider list as tall as its entries (at most 260, then it scrolls), and the dialog
    // grown to its content, so that no status or error line is cut off.
    void fitProviders(bool always) {
        QWidget* column = _scroll ? _scroll->widget() : nullptr;
        if (!column) return;
        // Example: a column hint of 180 gives a 184 tall list; a hint of 400 is capped at 260 and
        // the list scrolls.
        const int height = std::min(column->sizeHint().height() + 4, 260);
        // Skipped when the scroll area already has exactly this fixed height, so repeated layout
        // requests do not regrow the dialog.
        if (!always && _scroll->minimumHeight() == height && _scroll->maximumHeight() == height) return;
        _scroll->setFixedHeight(height);
        growDialog();
    }

    void refresh() {
        // The password button is enabled while idle or during the password login; a second press
        // is then stopped by _inProgress.
        const bool mine = _method.isEmpty() || _method == kPasswordMethod;
        _login->setEnabled(mine);
        for (WidgetOP* entry : std::as_const(_entries)) entry->refresh();
        refreshManualRow();
    }

    // When no browser opens the running provider login's page, its address to be opened by hand,
    // at the dialog's width (the provider column is too narrow to read it) with a copy button.
    QWidget* buildManualRow() {
        _manualRow = new QWidget;
        _manualRow->setObjectName(QStringLiteral("providerManualLink"));
        auto* mr = new QVBoxLayout(_manualRow);
        mr->setContentsMargins(0, 4, 0, 0);
        mr->setSpacing(4);
        auto* hint = new QLabel(translate(QStringLiteral("No browser opened. Open this address in one:")));
        hint->setObjectName(QStringLiteral("providerManualHint"));
        hint->setTextFormat(Qt::PlainText);
        hint->setWordWrap(true);
        mr->addWidget(hint);
        auto* linkRow = new QHBoxLayout;
        linkRow->setSpacing(6);
        _manualField = new QLineEdit;
        _manualField->setObjectName(QStringLiteral("providerLinkField"));
        _manualField->setReadOnly(true);
        linkRow->addWidget(_manualField, 1);
        DialogButtonOptions copyStyle;
        copyStyle.isOutline = true;
        // Copies the field's current text; the row is visible only while that text is non-empty.
        auto* copy = dialogButton(QStringLiteral("Copy"), [this] {
            if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(_manualField->text());
            showToast(this, translate(QStringLiteral("Copied")));
        }, copyStyle);
        copy->setObjectName(QStringLiteral("providerCopyLink"));
        linkRow->addWidget(copy);
        mr->addLayout(linkRow);
        _manualRow->setVisible(false);
        return _manualRow;
    }

    void refreshManualRow() {
        QString url;
        for (WidgetOP* entry : std::as_const(_entries)) {
            // Only the running provider's address counts: while idle or during the password login,
            // url stays empty and the row hides.
            if (entry->name() == _method) url = entry->manualUrl();
        }
        const bool show = !url.isEmpty();
        // The text is set only on a change, so the cursor stays where the user put it; a new
        // address starts at position 0 so its beginning shows.
        if (_manualField->text() != url) {
            _manualField->setText(url);
            _manualField->setCursorPosition(0);
        }
        // isHidden() differing from show means the visibility already matches, so the dialog is
        // not regrown.
        if (_manualRow->isHidden() != show) return;
        _manualRow->setVisible(show);
        growDialog();
    }

    // The dialog grows to its new content instead of scrolling it.
    void growDialog() {
        // Walks up from the view, updating each level's geometry, and resizes the first
        // CustomAlertDialog found; with none in the chain only the geometries are updated.
        for (QWidget* w = this; w; w = w->parentWidget()) {
            w->updateGeometry();
            if (qobject_cast<CustomAlertDialog*>(w)) {
                w->adjustSize();
                break;
            }
        }
    }

    void startPasswordLogin() {
        // One login at a time: a second press or Enter while one runs starts nothing.
        if (_inProgress || (!_method.isEmpty() && _method != kPasswordMethod)) return;
        // The name is checked before the password, so one missing field shows one error at a time.
        if (_name->text().isEmpty()) {
            _name->setErrorText(translate(QStringLiteral("Username missed")));
            return;
        }
        if (_password->text().isEmpty()) {
            setPasswordError(translate(QStringLiteral("Password missed")));
            return;
        }
        // A QPointer goes in because the coroutine outlives this call and checks the view again
        // after its awaits.
        spawn(passwordLogin(QPointer<LoginView>(this)), QStringLiteral("sign in"));
    }

    // Marks the password method and shows the progress bar first, so the provider buttons and a
    // second press are blocked while it runs. The outer catch decides where a failure shows: a
    // no-answer failure on the dialog-wide error line, any other under the password field.
    static QCoro::Task<> passwordLogin(QPointer<LoginView> self) {
        self->setCurrentMethod(kPasswordMethod);
        self->setInProgress(true);
        QPointer<WindowContext> ctx = self->_ctx;
        std::optional<QString> failure;
        std::optional<QString> unanswered;
        try {
            Kestrine& core = ctx->core();
            LoginRequest request;
            request.username = self->_name->text();
            request.password = self->_password->text();
            request.id = co_await core.mainGetMyId();
            // The window context is rechecked after each core call, and the view as well once both
            // ids are in.
            if (!ctx) co_return;
            request.uuid = co_await core.mainGetUuid();
            if (!ctx || !self) co_return;
            request.type = QStringLiteral("account");
            request.deviceInfo = decodeLoginDeviceInfo(core.mainGetLoginDeviceInfo());
            UserModel* model = userModelOf(*ctx);
            // Thrown so the catch reports it like a failed call: errorText gives "Unknown Error:
            // no account model" and noAnswerText gives nothing.
            if (!model) throw std::runtime_error("no account model");
            QPointer<UserModel> modelGuard(model);
            // While the login call runs, the model's errorToast texts show as toasts on the view;
            // the connection is removed on the success path and on the failure path.
            auto toast = QObject::connect(model, &UserModel::errorToast, self.data(), [self](const QString& text) {
                if (self) showToast(self.data(), text, true);
            });
            LoginResponse response;
            try {
                response = co_await model->login(std::move(request));
            } catch (...) {
                // The disconnect is attempted only while the model still exists.
                if (modelGuard) QObject::disconnect(toast);
                throw;
            }
            if (modelGuard) QObject::disconnect(toast);
            if (!self) co_return;
            ReplyHooks hooks;
            hooks.setPasswordError = [self](const QString& e) { if (self) self->setPasswordError(e); };
            hooks.clearInProgress = [self] { if (self) self->setInProgress(false); };
            hooks.close = [self](std::optional<bool> result) { if (self && self->close) self->close(result); };
            // Storing is on for the password login; every hook goes through the view's QPointer
            // because the verification step can outlast the view.
            co_await handleLoginResponse(ctx, std::move(response), true, hooks);
        } catch (const std::exception& e) {
            // Nothing answered: that is no verdict on the password, and it is said as such.
            unanswered = noAnswerText(e);
            // After a failure exactly one of unanswered and failure is set; after success both
            // stay empty.
            if (!unanswered) failure = errorText(e);
        }
        if (!self) co_return;
        if (unanswered) self->setError(*unanswered);
        if (failure) self->setPasswordError(*failure);
        // Reached on every path that still has the view, success included, so the method and the
        // progress bar are always reset here.
        self->setCurrentMethod(QString());
        self->setInProgress(false);
    }

    // Gets the auth body a provider's poll returned, after that entry has already cleared the
    // running method.
    void handleAuthBody(const QJsonObject& body) {
        UserModel* model = userModelOf(*_ctx);
        std::optional<LoginResponse> response;
        try {
            if (!model) throw std::runtime_error("no account model");
            // The model converts the body; any exception, or a missing model, leaves response
            // empty.
            response = model->getLoginResponseFromAuthBody(body);
        } catch (const std::exception& e) {
            // The body holds the token: the log gets the cause only.
            qDebug().noquote() << "Failed to parse oidc login body: " + QString::fromUtf8(e.what());
        }
        if (!response) {
            // Nothing usable arrived: the dialog stays open and says so under the provider.
            for (WidgetOP* entry : std::as_const(_entries)) {
                // _lastProvider picks the entry because _method was already cleared by the polling
                // entry before this call.
                if (entry->name() == _lastProvider) entry->showFailure(QStringLiteral("Failed, bad response from server"));
            }
            // Clearing the method re-enables the buttons; the entry keeps its failure text, since
            // WidgetOP::refresh drops it only while another method runs.
            setCurrentMethod(QString());
            return;
        }
        QPointer<WindowContext> ctx = _ctx;
        // Unlike the password login, the dialog closes first and the reply is handled afterwards
        // with storing off and empty hooks, so a bad reply type shows nothing. ctx is copied out
        // first because closing can destroy the view.
        if (close) close(true);
        spawn(handleLoginResponse(ctx, *response, false, ReplyHooks{}), QStringLiteral("finish the external login"));
    }

public:
    QString _lastProvider;

private:
    QPointer<WindowContext> _ctx;
    DialogTextField* _name = nullptr;
    PasswordWidget* _password = nullptr;
    ErrorLine* _error = nullptr;
    QProgressBar* _progress = nullptr;
    DialogButton* _login = nullptr;
    QWidget* _providerPart = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _manualRow = nullptr;
    QLineEdit* _manualField = nullptr;
    QList<WidgetOP*> _entries;
    // Empty when idle, kPasswordMethod during the password login, or the running provider's name.
    QString _method;
    bool _inProgress = false;
    // Mirrors the password field's error, so an edit clears it only when one is shown.
    std::optional<QString> _passwordError;
};

}  // namespace

// ---- provider entries ----

QString providerDisplayName(const QString& name) {
    // Two names get a fixed spelling whatever their case; any other non-empty name gets its first
    // letter upper-cased, e.g. "abc" becomes "Abc", and the empty name stays empty.
    const QString lower = name.toLower();
    if (lower == QLatin1String("github")) return QStringLiteral("GitHub");
    if (lower == QLatin1String("gitlab")) return QStringLiteral("GitLab");
    if (name.isEmpty()) return name;
    return name.left(1).toUpper() + name.mid(1);
}

// The label is fixed at construction, e.g. the name "abc" gives "Continue with Abc" with the first
// part translated.
ButtonOP::ButtonOP(const QString& name, const std::optional<QString>& iconSvg, QWidget* parent)
    : QPushButton(parent), _name(name), _label(translate(QStringLiteral("Continue with")) + QLatin1Char(' ') + providerDisplayName(name)) {
    setObjectName(QStringLiteral("providerButton_") + name);
    setFixedSize(200, 36);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_label);
    // Names that have a bundled icon asset; any other name uses the default asset.
    static const QStringList known{QStringLiteral("github"), QStringLiteral("gitlab"), QStringLiteral("google"),
                                   QStringLiteral("apple"), QStringLiteral("okta"), QStringLiteral("facebook"),
                                   QStringLiteral("azure"), QStringLiteral("auth0")};
    QByteArray svg;
    // The server's icon is used when present and within the limit; otherwise, or when it is empty,
    // a bundled asset is read.
    if (iconSvg && iconSvg->size() <= kMaxIconSvgBytes) svg = iconSvg->toUtf8();
    if (svg.isEmpty()) {
        const QString lower = name.toLower();
        QFile asset(QStringLiteral(":/assets/auth-%1.svg").arg(known.contains(lower) ? lower : QStringLiteral("default")));
        // Falls back to the default asset when the named one is missing from the resources.
        if (!asset.exists()) asset.setFileName(QStringLiteral(":/assets/auth-default.svg"));
        if (asset.open(QIODevice::ReadOnly)) svg = asset.readAll();
    }
    QSvgRenderer renderer(svg);
    // An invalid or empty SVG leaves _icon null, and paintEvent then draws the label only.
    if (renderer.isValid()) {
        _icon = QPixmap(40, 40);
        _icon.fill(Qt::transparent);
        QPainter p(&_icon);
        renderer.render(&p, QRectF(0, 0, 40, 40));
        // Rendered at 40x40 with a ratio of 2.0, so it draws as 20x20 logical pixels, the size
        // paintEvent centers it by.
        _icon.setDevicePixelRatio(2.0);
    }
}

void ButtonOP::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The enabled color is str2color of the name with 127; disabled buttons are a fixed grey,
    // lightened by 112 percent under the mouse only when enabled.
    QColor background = isEnabled() ? str2color(_name, 127) : QColor(128, 128, 128, 110);
    if (isEnabled() && underMouse()) background = background.lighter(112);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(rect(), 8, 8);
    // The icon in a 30-wide column, the label shrunk to fit the rest.
    if (!_icon.isNull()) p.drawPixmap(QPointF(5 + (30 - 20) / 2.0, (height() - 20) / 2.0), _icon);
    const QRect textRect(38, 0, width() - 44, height());
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    // Shrinks one pixel at a time from 14 to a floor of 8 until the label fits textRect; a label
    // still too wide at 8 is drawn at 8.
    for (int px = 14; px > 8 && QFontMetrics(f).horizontalAdvance(_label) > textRect.width(); --px) f.setPixelSize(px - 1);
    p.setFont(f);
    p.setPen(isEnabled() ? (dialogstyle::isDark(this) ? QColor(Qt::white) : QColor(0x20, 0x20, 0x20)) : QColor(90, 90, 90));
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, _label);
}

// The name comes from the provider object, which setProviders has checked to hold a string; a
// non-string icon value falls back to the bundled asset.
WidgetOP::WidgetOP(WindowContext& ctx, const QJsonObject& provider, Hooks hooks, QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _name(provider.value(QStringLiteral("name")).toString()), _hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("providerEntry_") + _name);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const QJsonValue icon = provider.value(QStringLiteral("icon"));
    _button = new ButtonOP(_name, icon.isString() ? std::optional<QString>(icon.toString()) : std::nullopt);
    connect(_button, &QPushButton::clicked, this, [this] {
        const QString method = _hooks.currentMethod ? _hooks.currentMethod() : QString();
        // Any running method, this provider's own included, makes the click do nothing.
        if (!method.isEmpty()) return;
        spawn(start(), QStringLiteral("start the external login"));
    });
    v->addWidget(_button, 0, Qt::AlignHCenter);
    _status = new QLabel;
    _status->setObjectName(QStringLiteral("providerStatus"));
    _status->setWordWrap(true);
    // Rich text because refresh composes two styled spans; both texts are HTML-escaped there.
    _status->setTextFormat(Qt::RichText);
    _status->setVisible(false);
    v->addWidget(_status);
    _cancelRow = new QWidget;
    auto* cr = new QVBoxLayout(_cancelRow);
    cr->setContentsMargins(0, 5, 0, 0);
    DialogButtonOptions outline;
    outline.isOutline = true;
    auto* cancelButton = dialogButton(QStringLiteral("Cancel"), [this] { cancel(); }, outline);
    cancelButton->setObjectName(QStringLiteral("providerCancel"));
    cr->addWidget(cancelButton, 0, Qt::AlignHCenter);
    _cancelRow->setVisible(false);
    v->addWidget(_cancelRow);
    // The poll timer runs on the window's clock, is parented to the entry, and stays idle until
    // start.
    _poll = new ClockTimer(ctx.clock(), this);
}

// Stops the timer on destruction so no tick spawns a poll for a deleted entry.
WidgetOP::~WidgetOP() { stopPolling(); }

// An active timer marks a live run: poll and browserFailed both check it before acting.
bool WidgetOP::polling() const { return _poll && _poll->isActive(); }

void WidgetOP::stopPolling() {
    if (_poll) _poll->stop();
}

void WidgetOP::refresh() {
    const QString method = _hooks.currentMethod ? _hooks.currentMethod() : QString();
    const bool running = method == _name;
    // Another method starting drops an old failure text, so it does not linger beside a different
    // run.
    if (!method.isEmpty() && !running) _failedText.clear();
    // Enabled while idle or while this provider runs; disabled during any other method.
    _button->setEnabled(method.isEmpty() || running);
    const bool showStatus = running || !_failedText.isEmpty();
    const bool dark = dialogstyle::isDark(this);
    const QString state = _stateText.toHtmlEscaped();
    const QString failed = _failedText.toHtmlEscaped();
    // The state text in the normal color, the failure text in the error color; the label shows
    // while running or while a failure is kept, and only if one of the texts is non-empty.
    _status->setText(QStringLiteral("<span style=\"font-size:12pt; color:%1\">%2&nbsp;&nbsp;</span>"
                                    "<span style=\"font-size:14pt; color:%3\">%4</span>")
                         .arg(dialogstyle::textColor(dark).name(QColor::HexArgb), state,
                              dialogstyle::errorColor(dark).name(), failed));
    _status->setVisible(showStatus && (!_stateText.isEmpty() || !_failedText.isEmpty()));
    _cancelRow->setVisible(running);
    // Repaints the custom-painted button, whose colors follow isEnabled.
    _button->update();
}

void WidgetOP::showFailure(const QString& text) {
    _failedText = text;
    // The view calls this when the auth body was unusable; the method is cleared by the view, not
    // here.
    stopPolling();
    refresh();
}

void WidgetOP::setManualUrl(const QString& url) {
    // Notifies the view only on a real change; the view then refreshes its manual row.
    if (url == _manualUrl) return;
    _manualUrl = url;
    if (_hooks.manualUrlChanged) _hooks.manualUrlChanged();
}

void WidgetOP::browserFailed(const QString& url) {
    if (!polling() || url != _openedUrl) return;  // that login is over
    qDebug() << "[Login] Failed to open a browser for the login page; its address is shown instead";
    // The address shows after going through parseWebUrl and back to a string.
    setManualUrl(parseWebUrl(url).toString());
    refresh();
}

// Resets the last run's texts, opened page and manual address, marks this provider as the running
// method, and asks the core to start its external login. Polling begins only if the method is
// still this provider after the await; a cancel in between clears the method, so no timer starts.
QCoro::Task<> WidgetOP::start() {
    QPointer<WidgetOP> self(this);
    _stateText.clear();
    _failedText.clear();
    _openedUrl.clear();
    setManualUrl(QString());
    if (_hooks.setCurrentMethod) _hooks.setCurrentMethod(_name);
    if (!_ctx) co_return;
    co_await _ctx->core().mainAccountAuth(_name);
    if (!self || !_ctx) co_return;
    const QString method = _hooks.currentMethod ? _hooks.currentMethod() : QString();
    if (method != _name) co_return;  // cancelled meanwhile
    // Each tick spawns one poll unless the previous poll is still awaiting its answer.
    _poll->start(kPollMs, [this] {
        if (_pollBusy) return;  // the previous answer is still on its way
        spawn(poll(), QStringLiteral("read the external login's state"));
    });
    refresh();
}

// Reads the core's state for the running external login and acts on it: the object may carry
// state_msg, failed_msg, the page url and, at the end, auth_body.
QCoro::Task<> WidgetOP::poll() {
    QPointer<WidgetOP> self(this);
    if (!_ctx) co_return;
    _pollBusy = true;
    QString answer;
    std::optional<QString> failure;
    try {
        answer = co_await _ctx->core().mainAccountAuthResult();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    // Cleared only while the entry still exists; a failed read is logged and the next tick tries
    // again.
    _pollBusy = false;
    if (failure) {
        qDebug().noquote() << "Failed to read the external login's state: " + *failure;
        co_return;
    }
    if (!polling()) co_return;  // cancelled while the answer was on its way
    if (answer.isEmpty()) co_return;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.toUtf8());
    // A plain null answer returns quietly; any other non-object is logged and ignored.
    if (doc.isNull() && answer.trimmed() == QLatin1String("null")) co_return;
    if (!doc.isObject()) {
        qDebug() << "[Login] Ignored an external login state that is not a JSON object";
        co_return;
    }
    const QJsonObject o = doc.object();
    const QString state = o.value(QStringLiteral("state_msg")).toString();
    const QString failed = o.value(QStringLiteral("failed_msg")).toString();
    const QJsonValue url = o.value(QStringLiteral("url"));
    const QJsonValue body = o.value(QStringLiteral("auth_body"));
    // An answer whose texts match the shown ones and that has no body returns here, before the url
    // is looked at.
    if (state == _stateText && failed == _failedText && !body.isObject()) co_return;
    // The page is tried at most once per run; start and cancel clear _openedUrl.
    if (_openedUrl.isEmpty() && url.isString() && !url.toString().isEmpty()) {
        _openedUrl = url.toString();  // tried once, whatever the outcome
        const QString page = _openedUrl;
        // Only http or https addresses are opened; a refused one is not offered as a manual
        // address either.
        if (!isWebUrl(page)) {
            qDebug() << "[Login] Refused to open the login page: not an http or https address";
        } else if (!launchWebUrl(page, this, [this, page] { browserFailed(page); })) {
            browserFailed(page);
        }
    }
    if (body.isObject()) {
        // A body ends the run: polling stops and the method is cleared before the view gets the
        // body, which is why the view finds the provider through _lastProvider.
        stopPolling();
        if (_hooks.setCurrentMethod) _hooks.setCurrentMethod(QString());
        if (_hooks.onAuthBody) _hooks.onAuthBody(body.toObject());
        co_return;
    }
    _stateText = state;
    _failedText = failed;
    // A failure text ends the run as well; a state text alone keeps polling.
    if (!failed.isEmpty()) {
        stopPolling();
        if (_hooks.setCurrentMethod) _hooks.setCurrentMethod(QString());
    }
    refresh();
}

// Resets the entry locally first, so the dialog is usable at once, then asks the core to cancel;
// since polling has stopped, a late answer is dropped by poll's polling() check.
void WidgetOP::cancel() {
    stopPolling();
    _stateText.clear();
    _failedText.clear();
    _openedUrl.clear();
    setManualUrl(QString());
    if (_hooks.setCurrentMethod) _hooks.setCurrentMethod(QString());
    refresh();
    if (_ctx) spawn(_ctx->core().mainAccountAuthCancel(), QStringLiteral("cancel the external login"));
}

// ---- dialogs ----

QCoro::Task<std::optional<bool>> loginDialog(WindowContext& ctxRef) {
    // Builds the dialog through the overlay manager, focuses the name field, and loads the
    // provider list in the background. viewGuard is filled inside the builder, so focus and
    // providers are handled only when show ran the builder before returning.
    QPointer<WindowContext> ctx(&ctxRef);
    FFI* ffi = initGlobalFFI(ctxRef);
    QString storedName;
    // The name from the stored user info prefills the form; without stored info the field stays
    // empty.
    if (const auto stored = UserModel::getLocalUserInfo(ctxRef)) storedName = stored->value(QStringLiteral("name")).toString();
    QPointer<LoginView> viewGuard;
    OverlayDialogManager::Builder<bool> builder = [ctx, storedName, &viewGuard](DialogController<bool> controller) -> QWidget* {
        auto* view = new LoginView(*ctx, storedName);
        viewGuard = view;
        QPointer<LoginView> guard(view);
        // The title's close button and cancel hide the progress bar first, then close with false.
        auto cancel = [controller, guard] {
            if (guard) guard->setInProgress(false);
            controller.close(false);
        };
        view->close = [controller](std::optional<bool> result) { controller.close(result); };
        CustomAlertDialog::Params params;
        params.title = new TitleRow(translate(QStringLiteral("Login")), cancel);
        params.content = view;
        params.contentMaxWidth = 500;
        // Enter goes to submit, which ignores it while any login runs.
        params.onSubmit = [guard] { if (guard) guard->submit(); };
        params.fieldsSubmit = true;  // Enter in the name or password field logs in, also after Tab
        params.onCancel = cancel;
        auto* dialog = new CustomAlertDialog(params);
        dialog->setObjectName(QStringLiteral("loginDialog"));
        return dialog;
    };
    auto shown = dialogsOf(*ffi).show<bool>(std::move(builder));
    if (viewGuard) {
        // Focus on the user name at once and again a moment later (after the overlay settled).
        QLineEdit* edit = viewGuard->nameField()->lineEdit();
        edit->setFocus(Qt::OtherFocusReason);
        QTimer::singleShot(kSecondFocusMs, edit, [edit] { edit->setFocus(Qt::OtherFocusReason); });
        QPointer<LoginView> guard = viewGuard;
        auto providers = [](QPointer<WindowContext> c, QPointer<LoginView> v) -> QCoro::Task<> {
            if (!c) co_return;
            // The list arrives after the dialog shows; if the view is gone by then, the list is
            // dropped.
            const QJsonArray list = co_await UserModel::queryOidcLoginOptions(*c);
            if (v) v->setProviders(list);
        };
        spawn(providers(ctx, guard), QStringLiteral("read the login options"));
    }
    const DialogResult<bool> result = co_await std::move(shown);
    // Runs only when the result holds a value and the window still exists.
    if (result.hasValue() && ctx) co_await UserModel::updateOtherModels(*ctx);
    co_return result.value;
}

namespace {

// Holds the code field and its progress bar, so the lambdas reach both through one QPointer.
class VerificationView : public QWidget {
public:
    std::function<void()> onChange;
    DialogVerificationCodeField* field = nullptr;
    QProgressBar* progress = nullptr;
};

}  // namespace

// Asks for an email or authenticator code and sends it as a second login call; the result is true
// once the code gave a stored token, and both cancel paths close with nullopt.
QCoro::Task<std::optional<bool>> verificationCodeDialog(WindowContext& ctxRef, std::optional<UserPayload> user,
                                                        std::optional<QString> secret, bool isEmailVerification) {
    QPointer<WindowContext> ctx(&ctxRef);
    FFI* ffi = initGlobalFFI(ctxRef);
    OverlayDialogManager::Builder<bool> builder = [ctx, user, secret, isEmailVerification](DialogController<bool> controller) -> QWidget* {
        auto* view = new VerificationView;
        view->setObjectName(QStringLiteral("verificationView"));
        view->setMaximumWidth(300);
        auto* v = new QVBoxLayout(view);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        QPointer<VerificationView> guard(view);
        struct State {
            bool inProgress = false;
            std::optional<QString> error;
            DialogButton* verify = nullptr;
        };
        // The lambdas are copied into several callbacks; the shared_ptr keeps one state for all of
        // them.
        auto state = std::make_shared<State>();

        // Ready only when the field is one of the two code field types and reports itself ready;
        // any other field is never ready.
        auto isReady = [guard]() {
            if (!guard || !guard->field) return false;
            if (auto* tfa = qobject_cast<Dialog2FaField*>(guard->field)) return tfa->isReady();
            if (auto* email = qobject_cast<DialogEmailCodeField*>(guard->field)) return email->isReady();
            return false;
        };
        auto refresh = [guard, state, isReady] {
            if (!guard) return;
            guard->field->setErrorText(state->error);
            guard->progress->setVisible(state->inProgress);
            // Verify is enabled only for a ready code and while no request runs.
            if (state->verify) state->verify->setEnabled(isReady() && !state->inProgress);
        };
        auto verify = [ctx, guard, state, refresh, isReady, user, secret, isEmailVerification, controller]() {
            // Ignored while a request runs or the code is not ready, so Enter and the button
            // cannot send twice.
            if (!guard || state->inProgress || !isReady()) return;
            const QString code = guard->field->text().trimmed();
            // The coroutine takes everything by value because the lambda that spawns it can be
            // gone before it resumes.
            auto run = [](QPointer<WindowContext> c, QPointer<VerificationView> g, std::shared_ptr<State> s,
                          std::function<void()> r, std::optional<UserPayload> u, std::optional<QString> sec, bool email,
                          QString codeText, DialogController<bool> ctl) -> QCoro::Task<> {
                s->inProgress = true;
                r();
                std::optional<QString> failure;
                try {
                    if (!c) co_return;
                    Kestrine& core = c->core();
                    LoginRequest request;
                    if (u) request.username = u->name;
                    request.id = co_await core.mainGetMyId();
                    if (!c) co_return;
                    request.uuid = co_await core.mainGetUuid();
                    if (!c) co_return;
                    request.type = QStringLiteral("email_code");
                    request.verificationCode = codeText;
                    // An authenticator code goes in both fields, an email code only in
                    // verificationCode; both use the request type "email_code".
                    if (!email) request.tfaCode = codeText;
                    request.secret = sec;
                    request.deviceInfo = decodeLoginDeviceInfo(core.mainGetLoginDeviceInfo());
                    UserModel* model = userModelOf(*c);
                    if (!model) throw std::runtime_error("no account model");
                    const LoginResponse response = co_await model->login(std::move(request));
                    if (!c) co_return;
                    // A token reply without a token falls through with no failure text, so the
                    // dialog only leaves the busy state.
                    if (response.type == QStringLiteral("access_token")) {
                        if (response.accessToken) {
                            // Signed in only now: the code step's user when the reply names none.
                            if (!response.user && u) model->signedInAs(*u);
                            co_await core.mainSetLocalOption(QStringLiteral("access_token"), *response.accessToken);
                            // Closes with true only after the token has been stored.
                            ctl.close(true);
                            co_return;
                        }
                    } else {
                        failure = QStringLiteral("Failed, bad response from server");
                    }
                } catch (const std::exception& e) {
                    failure = errorText(e);
                }
                if (!g) co_return;
                // The error stays until the next edit clears it through changed.
                if (failure) s->error = failure;
                s->inProgress = false;
                r();
            };
            spawn(run(ctx, guard, state, refresh, user, secret, isEmailVerification, code, controller),
                  QStringLiteral("verify the code"));
        };
        auto changed = [state, refresh] {
            state->error.reset();
            refresh();
        };

        // Email mode shows the user's email read-only above the code field when the user is known;
        // the authenticator mode shows only the code field.
        if (isEmailVerification) {
            if (user) {
                DialogTextField::Params emailParams;
                emailParams.title = QStringLiteral("Email");
                emailParams.prefixIcon = glyph(QStringLiteral("mail"), dialogstyle::hintColor(false));
                emailParams.autofocus = false;
                auto* email = new DialogTextField(emailParams);
                email->setObjectName(QStringLiteral("verificationEmail"));
                email->lineEdit()->setText(user->email);
                email->lineEdit()->setReadOnly(true);
                v->addWidget(email);
            }
            v->addSpacing(8);
            view->field = new DialogEmailCodeField(DialogEmailCodeField::Options{std::nullopt, changed, verify});
        } else {
            view->field = new Dialog2FaField(Dialog2FaField::Options{changed, std::nullopt, verify, std::nullopt});
        }
        v->addWidget(view->field);
        view->progress = thinProgress();
        v->addSpacing(6);
        v->addWidget(view->progress);

        DialogButtonOptions outline;
        outline.isOutline = true;
        auto* cancelButton = dialogButton(QStringLiteral("Cancel"), [controller] { controller.close(std::nullopt); }, outline);
        cancelButton->setObjectName(QStringLiteral("verificationCancel"));
        state->verify = dialogButton(QStringLiteral("Verify"), verify);
        state->verify->setObjectName(QStringLiteral("verificationVerify"));
        // textChanged also covers programmatic changes, keeping the Verify button in step with the
        // field.
        QObject::connect(view->field->lineEdit(), &QLineEdit::textChanged, view, [refresh] { refresh(); });
        // Initial state: no error, no progress, and Verify disabled until the code is ready.
        refresh();

        CustomAlertDialog::Params params;
        auto* title = new QLabel(translate(QStringLiteral("Verification code")));
        QFont f = title->font();
        f.setPixelSize(18);
        f.setBold(true);
        title->setFont(f);
        params.title = title;
        params.content = view;
        params.actions = QList<QWidget*>{cancelButton, state->verify};
        params.contentMaxWidth = 300;
        // Enter verifies only a ready code.
        params.onSubmit = [verify, isReady] { if (isReady()) verify(); };
        params.fieldsSubmit = true;
        params.onCancel = [controller] { controller.close(std::nullopt); };
        auto* dialog = new CustomAlertDialog(params);
        dialog->setObjectName(QStringLiteral("verificationDialog"));
        return dialog;
    };
    const DialogResult<bool> result = co_await dialogsOf(*ffi).show<bool>(std::move(builder));
    co_return result.value;
}

// Shows the confirmation and returns at once; OK closes with true and starts the model's log-out,
// Cancel closes with false.
QCoro::Task<> logOutConfirmDialog(WindowContext& ctxRef) {
    QPointer<WindowContext> ctx(&ctxRef);
    FFI* ffi = initGlobalFFI(ctxRef);
    OverlayDialogManager::Builder<bool> builder = [ctx](DialogController<bool> controller) -> QWidget* {
        auto ok = [ctx, controller] {
            // The dialog closes before the log-out starts; the global FFI is looked up at press
            // time, and nothing runs if the window is gone.
            controller.close(true);
            if (!ctx) return;
            FFI* global = ctx->findGlobalFfi();
            if (global && global->userModel) spawn(global->userModel->logOut(), QStringLiteral("sign out"));
        };
        auto cancel = [controller] { controller.close(false); };
        auto* text = new QLabel(translate(QStringLiteral("logout_tip")));
        text->setObjectName(QStringLiteral("logoutTip"));
        text->setWordWrap(true);
        DialogButtonOptions outline;
        outline.isOutline = true;
        auto* cancelButton = dialogButton(QStringLiteral("Cancel"), cancel, outline);
        cancelButton->setObjectName(QStringLiteral("logoutCancel"));
        auto* okButton = dialogButton(QStringLiteral("OK"), ok);
        okButton->setObjectName(QStringLiteral("logoutOk"));
        CustomAlertDialog::Params params;
        params.content = text;
        params.actions = QList<QWidget*>{cancelButton, okButton};
        params.contentMaxWidth = 500;
        // Enter confirms the log-out like OK.
        params.onSubmit = ok;
        params.onCancel = cancel;
        auto* dialog = new CustomAlertDialog(params);
        dialog->setObjectName(QStringLiteral("logoutConfirmDialog"));
        return dialog;
    };
    // Completes at once: the log-out runs on its own once OK was pressed.
    spawn([](QCoro::Task<DialogResult<bool>> t) -> QCoro::Task<> { co_await std::move(t); }(dialogsOf(*ffi).show<bool>(std::move(builder))),
          QStringLiteral("ask before signing out"));
    co_return;
}
