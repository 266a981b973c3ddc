/*
 * Builds the Network settings tab: a lock card, then an ID/relay server card with clipboard import
 * and export buttons and an Apply button, and a proxy card whose button opens a proxy dialog. The
 * four server fields live in a ServerConfigFields that the tab and the import/export widget both
 * hold, so import writes into the same widgets that Apply later reads. Both paths send the fields
 * through setServerConfig and show its per-field errors under the ID, relay and API fields. The
 * tab first builds when shown, and rebuilds after unlocking or after a stored Apply. The proxy
 * dialog loads the stored proxy, checks the scheme and tests the address before calling
 * mainSetSocks.
 */
#include "ui/settings/settings_network.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/settings/server_config.h"
#include "ui/settings/settings_rows.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/settings/security_dialogs.h"
#include "ui/dialogs/toast.h"

#include <QClipboard>
#include <QDebug>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace settings_scheme;

namespace {

// The copy and paste glyphs of the import and export buttons.
QIcon clipboardIcon(bool paste) {
    // The glyph is drawn on a 40x40 transparent pixmap, while iconButton shows it at 20x20, so
    // every coordinate below is at twice the displayed size.
    QPixmap pix(40, 40);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kMuted, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Paste draws a clipboard body, a filled clip on top and two text lines; copy draws a front
    // sheet plus the visible corner outline of a sheet behind it.
    if (paste) {
        p.drawRoundedRect(QRectF(8, 8, 24, 28), 3, 3);
        p.setBrush(kMuted);
        p.drawRoundedRect(QRectF(14, 4, 12, 8), 2, 2);
        // The pen is reset without the round join for the two plain text lines; the filled brush
        // does not affect lines.
        p.setPen(QPen(kMuted, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 22), QPointF(26, 22));
        p.drawLine(QPointF(14, 29), QPointF(22, 29));
    } else {
        p.drawRoundedRect(QRectF(6, 12, 20, 24), 3, 3);
        p.drawPolyline(QPolygonF{QPointF(14, 12), QPointF(14, 6), QPointF(34, 6), QPointF(34, 28), QPointF(26, 28)});
    }
    // Painting is ended before the pixmap is wrapped, so the icon gets the finished drawing.
    p.end();
    return QIcon(pix);
}

QToolButton* iconButton(bool paste, const QString& tip, const QString& objectName) {
    auto* b = new QToolButton;
    b->setObjectName(objectName);
    b->setIcon(clipboardIcon(paste));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; border-radius: 6px; }"
                                    "QToolButton:hover { background: rgba(255,255,255,20); }"));
    return b;
}

// A missing field or an absent error leaves the label as it is; an empty error text clears and
// hides it, any other text shows it.
void showError(LabeledTextField* field, const std::optional<QString>& error) {
    if (!field || !error) return;
    field->error()->setText(*error);
    field->error()->setVisible(!error->isEmpty());
}

ServerConfig configOf(const ServerConfigFields& f) {
    // Fields are read by index in the order ID server, relay server, API server, key; a missing
    // field gives empty text.
    auto text = [&f](int i) { return f.fields[size_t(i)] ? f.fields[size_t(i)]->field()->text() : QString(); };
    return ServerConfig(text(0), text(1), text(2), text(3));
}

}  // namespace

// ---- import and export ----

ServerConfigImportExportWidgets::ServerConfigImportExportWidgets(WindowContext& ctx, ServerConfigFields fields, QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _fields(std::move(fields)) {
    setObjectName(QStringLiteral("serverConfigImportExport"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    _import = iconButton(true, translate(QStringLiteral("Import server config")), QStringLiteral("importServerConfig"));
    _export = iconButton(false, translate(QStringLiteral("Export Server Config")), QStringLiteral("exportServerConfig"));
    row->addWidget(_import);
    row->addWidget(_export);
    // Export encodes whatever the fields show now, not the stored configuration.
    connect(_export, &QToolButton::clicked, this, [this] { exportConfig(); });
    connect(_import, &QToolButton::clicked, this, [this] {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        // The clipboard is read at click time and its text handed to the coroutine; spawn starts
        // it with a label naming the action.
        spawn(importConfig(clipboard ? clipboard->text() : QString()), QStringLiteral("import the server configuration"));
    });
}

void ServerConfigImportExportWidgets::exportConfig() {
    const QString text = configOf(_fields).encode();
    qDebug().noquote() << "ServerConfig export: " + text;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    showToast(_ctx.data(), translate(QStringLiteral("Export server configuration successfully")));
}

QCoro::Task<> ServerConfigImportExportWidgets::importConfig(QString clipboardText) {
    // Guards for both the widget and the context, because either may be destroyed while
    // setServerConfig is awaited.
    QPointer<ServerConfigImportExportWidgets> self(this);
    QPointer<WindowContext> ctx = _ctx;
    if (!ctx) co_return;
    if (clipboardText.isEmpty()) {
        showToast(ctx.data(), translate(QStringLiteral("Clipboard is empty")));
        co_return;
    }
    QString reason;
    const std::optional<ServerConfig> config = ServerConfig::decode(clipboardText, &reason);
    // A text that fails to decode and a config without an ID server are both rejected; the debug
    // line tells the two apart.
    if (!config || config->idServer.isEmpty()) {
        qDebug().noquote() << "Failed to import the server configuration:" << (config ? QStringLiteral("no ID server") : reason);
        showToast(ctx.data(), translate(QStringLiteral("Invalid server configuration")));
        co_return;
    }
    // Resumes only after setServerConfig finishes; everything after it must recheck both guards.
    const ServerConfigResult result = co_await setServerConfig(ctx, *config);
    if (!self || !ctx) co_return;
    // The fields show what was imported, whether or not it passed.
    const QString values[] = {result.normalized.idServer, result.normalized.relayServer, result.normalized.apiServer,
                              result.normalized.key};
    // The normalized values go into the four fields in the same index order configOf reads them.
    for (size_t i = 0; i < 4; ++i)
        if (_fields.fields[i]) _fields.fields[i]->field()->setText(values[i]);
    // Only the first three fields get errors; the key field has none in the result.
    showError(_fields.fields[0], result.idError);
    showError(_fields.fields[1], result.relayError);
    showError(_fields.fields[2], result.apiError);
    // The final toast follows result.stored alone, even though the fields were already filled.
    showToast(ctx.data(), translate(result.stored ? QStringLiteral("Import server configuration successfully")
                                                  : QStringLiteral("Invalid server configuration")));
}

// ---- proxy ----

QString proxySchemeError(const QString& proxy) {
    const qsizetype end = proxy.indexOf(QLatin1String("://"));
    if (end < 0) return QString();  // a bare address is a SOCKS5 proxy
    const QString scheme = proxy.left(end).toLower();
    if (scheme == QLatin1String("socks5") || scheme == QLatin1String("http") || scheme == QLatin1String("https")) return QString();
    return translate(QStringLiteral("Unsupported proxy type, use socks5://, http:// or https://"));
}

QString proxyAddressToTest(const QString& proxy) {
    const qsizetype scheme = proxy.indexOf(QLatin1String("://"));
    if (scheme < 0) return proxy;
    const qsizetype start = scheme + 3;
    const qsizetype next = proxy.indexOf(QLatin1String("://"), start);
    return next < 0 ? proxy.mid(start) : proxy.mid(start, next - start);
}

namespace {

// Dialog content for the proxy settings; when fixed is true every input is disabled. busy marks a
// submission in flight.
class ProxyView : public QWidget {
public:
    ProxyView(const QString& proxy, const QString& user, const QString& password, bool fixed) {
        setObjectName(QStringLiteral("proxyView"));
        setMinimumWidth(500);
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(10);
        // The first column holds right-aligned labels and is kept at least 140 pixels wide.
        grid->setColumnMinimumWidth(0, 140);
        auto label = [](const QString& text) {
            auto* l = new QLabel(text);
            l->setTextFormat(Qt::PlainText);
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return l;
        };
        // The server label is a row with the label and a round "?" bubble whose tooltip gives the
        // proxy help text.
        auto* serverLabel = new QWidget;
        auto* serverRow = new QHBoxLayout(serverLabel);
        serverRow->setContentsMargins(0, 0, 0, 0);
        serverRow->addStretch(1);
        serverRow->addWidget(label(translate(QStringLiteral("Server"))));
        auto* help = new QLabel(QStringLiteral("?"));
        help->setObjectName(QStringLiteral("proxyHelp"));
        help->setAlignment(Qt::AlignCenter);
        help->setFixedSize(18, 18);
        help->setStyleSheet(QStringLiteral("border: 1px solid grey; border-radius: 9px; color: grey; font-size: 11px;"));
        help->setToolTip(translate(QStringLiteral("default_proxy_tip")));
        serverRow->addWidget(help);
        grid->addWidget(serverLabel, 0, 0);
        DialogTextField::Params p;
        p.hintText = QStringLiteral("socks5://host:port");
        address = new DialogTextField(p);
        address->setObjectName(QStringLiteral("proxyAddress"));
        address->lineEdit()->setText(proxy);
        address->setEnabled(!fixed);
        grid->addWidget(address, 0, 1);
        grid->addWidget(label(translate(QStringLiteral("Username")) + QLatin1Char(':')), 1, 0);
        // The same params are reused for the username: the hint is cleared and autofocus turned
        // off, so only the address field asks for focus.
        p.hintText.reset();
        p.autofocus = false;
        username = new DialogTextField(p);
        username->setObjectName(QStringLiteral("proxyUsername"));
        username->lineEdit()->setText(user);
        username->setEnabled(!fixed);
        grid->addWidget(username, 1, 1);
        grid->addWidget(label(translate(QStringLiteral("Password")) + QLatin1Char(':')), 2, 0);
        PasswordWidget::Params pw;
        pw.autoFocus = false;
        pw.title = QString();  // the label column names it
        pw.hintText = QString();
        this->password = new PasswordWidget(pw);
        this->password->setObjectName(QStringLiteral("proxyPassword"));
        this->password->lineEdit()->setText(password);
        this->password->setEnabled(!fixed);
        grid->addWidget(this->password, 2, 1);
        progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("proxyProgress"));
        // A 0..0 range makes the bar an indeterminate busy indicator; it stays hidden until a
        // submission starts.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(4);
        progress->hide();
        grid->addWidget(progress, 3, 0, 1, 2);
    }
    DialogTextField* address = nullptr;
    DialogTextField* username = nullptr;
    PasswordWidget* password = nullptr;
    QProgressBar* progress = nullptr;
    bool busy = false;
};

QCoro::Task<> submitProxy(QPointer<WindowContext> ctx, QPointer<ProxyView> view, DialogController<bool> controller) {
    // A second OK press while busy returns at once, so only one test-and-store runs at a time.
    if (!ctx || !view || view->busy) co_return;
    view->address->setErrorText(std::nullopt);
    view->busy = true;
    view->progress->show();
    // All three values are trimmed; an empty proxy skips the test and is passed to mainSetSocks as
    // it is.
    const QString proxy = view->address->text().trimmed();
    const QString user = view->username->text().trimmed();
    const QString password = view->password->text().trimmed();
    try {
        if (!proxy.isEmpty()) {
            QString message = proxySchemeError(proxy);
            // The server test runs only when the scheme is acceptable and only on the host part;
            // its returned text is translated, and non-empty means failure.
            if (message.isEmpty()) message = translate(co_await ctx->core().mainTestIfValidServer(proxyAddressToTest(proxy), false));
            // The dialog may have closed during the test, so the view is rechecked before it is
            // touched.
            if (!view) co_return;
            // On a scheme or test error the form is restored for editing and the dialog stays
            // open.
            if (!message.isEmpty()) {
                view->address->setErrorText(message);
                view->busy = false;
                view->progress->hide();
                co_return;
            }
        }
        // The context is rechecked before the second await because the view check above does not
        // cover it.
        if (!ctx) co_return;
        co_await ctx->core().mainSetSocks(proxy, user, password);
    } catch (...) {
        qDebug().noquote() << "Failed to set the proxy:" << currentExceptionText();
        if (view) {
            view->busy = false;
            view->progress->hide();
            view->address->setErrorText(translate(QStringLiteral("Failed")));
        }
        co_return;
    }
    // The dialog closes with true only after mainSetSocks returned without throwing.
    controller.close(true);
}

}  // namespace

QCoro::Task<> changeSocks5Proxy(QPointer<WindowContext> ctx) {
    if (!ctx) co_return;
    QString proxy, user, password;
    // The stored proxy comes back as a text list; only a list of exactly three is used, otherwise
    // all three values stay empty.
    const CoreTextList socks = co_await ctx->core().mainGetSocks();
    if (!ctx) co_return;
    if (socks.size() == 3) {
        try {
            proxy = socks.at(0);
            user = socks.at(1);
            password = socks.at(2);
        } catch (...) {
            qDebug() << "Failed to read the stored proxy: not three texts";
            proxy.clear();
            user.clear();
            password.clear();
        }
    }
    // A fixed proxy option makes the dialog read-only: inputs are disabled, there is no OK button
    // and no submit handler, so only Cancel closes it.
    const bool fixed = isOptionFixed(*ctx, QStringLiteral("proxy-url"));
    FFI* ffi = initGlobalFFI(*ctx);
    QPointer<WindowContext> c = ctx;
    // The builder captures copies of the loaded values and the guarded context, and builds a fresh
    // view and dialog each time it is called.
    OverlayDialogManager::Builder<bool> builder = [c, proxy, user, password, fixed](DialogController<bool> controller) -> QWidget* {
        auto* view = new ProxyView(proxy, user, password, fixed);
        // submit holds a guarded pointer, so a press that lands after the view is destroyed finds
        // it null in submitProxy.
        QPointer<ProxyView> guard(view);
        auto submit = [c, guard, controller] { spawn(submitProxy(c, guard, controller), QStringLiteral("set the proxy")); };
        auto cancel = [controller] { controller.close(false); };
        DialogButtonOptions outline;
        outline.isOutline = true;
        QList<QWidget*> actions{dialogButton(QStringLiteral("Cancel"), cancel, outline)};
        actions.first()->setObjectName(QStringLiteral("proxyCancel"));
        if (!fixed) {
            actions << dialogButton(QStringLiteral("OK"), submit);
            actions.last()->setObjectName(QStringLiteral("proxyOk"));
        }
        auto* title = new QLabel(translate(QStringLiteral("Socks5/Http(s) Proxy")));
        QFont f = title->font();
        f.setPixelSize(18);
        f.setBold(true);
        title->setFont(f);
        CustomAlertDialog::Params params;
        params.title = title;
        params.content = view;
        params.actions = actions;
        params.contentMaxWidth = 540;
        if (!fixed) params.onSubmit = submit;
        params.onCancel = cancel;
        auto* dialog = new CustomAlertDialog(params);
        dialog->setObjectName(QStringLiteral("proxyDialog"));
        return dialog;
    };
    // Waits until the dialog closes; the true or false result is not used here.
    co_await dialogsOf(*ffi).show<bool>(std::move(builder));
}

// ---- the tab ----

NetworkSettingsTab::NetworkSettingsTab(WindowContext& ctx, QWidget* parent) : SettingsTabPage(ctx, parent) {
    setObjectName(QStringLiteral("settingsNetwork"));
    installSecurityDialogs(ctx);
    // When readInstalled yields no value the tab starts locked.
    _locked = readInstalled(ctx).value_or(true);
}

void NetworkSettingsTab::showEvent(QShowEvent* event) {
    SettingsTabPage::showEvent(event);
    // The cards are built on the first show rather than in the constructor; build sets _built, so
    // later shows do not rebuild.
    if (!_built) rebuild();
}

void NetworkSettingsTab::unlock() {
    // Clearing the lock and rebuilding recreates the cards with editable fields and an enabled
    // Apply.
    _locked = false;
    rebuild();
}

void NetworkSettingsTab::build(QVBoxLayout* column) {
    _built = true;
    QPointer<NetworkSettingsTab> self(this);
    // Any failure reading a built-in option yields an empty string, which counts as not hidden.
    auto buildin = [this](const char* key) {
        try {
            return _ctx->core().mainGetBuildinOption(QLatin1String(key));
        } catch (...) {
            qDebug().noquote() << "Failed to read the built-in option" << key << ":" << currentExceptionText();
            return QString();
        }
    };
    // Only the exact value "Y" hides a card.
    const bool hideServer = buildin("hide-server-settings") == QLatin1String("Y");
    const bool hideProxy = buildin("hide-proxy-settings") == QLatin1String("Y");
    column->addWidget(new SettingsLockCard(*_ctx, _locked, QStringLiteral("Unlock Network Settings"), [self] {
        if (self) self->unlock();
    }));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("networkCards"));
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);
    // Cleared before the cards are made, so a rebuild never keeps pointers to the old field
    // widgets; when the server card is hidden they stay null and configOf reads empty text.
    _fields = {};
    _importExport = nullptr;
    if (!hideServer) cards->addWidget(serverCard());
    if (!hideProxy) cards->addWidget(proxyCard());
    column->addWidget(new SettingsLockedArea(content, _locked));
}

QWidget* NetworkSettingsTab::serverCard() {
    QJsonObject options;
    try {
        // If the options cannot be read or parsed the object stays empty and every field starts
        // blank.
        options = QJsonDocument::fromJson(_ctx->core().mainGetOptionsSync().toUtf8()).object();
    } catch (...) {
        qDebug().noquote() << "Failed to read the options:" << currentExceptionText();
    }
    const bool unlocked = !_locked;
    const std::pair<const char*, const char*> rows[] = {
        {"ID Server", "custom-rendezvous-server"}, {"Relay Server", "relay-server"}, {"API Server", "api-server"}, {"Key", "key"}};
    for (size_t i = 0; i < 4; ++i) {
        // Each field is editable only when unlocked and passes secure as true while the tab is
        // locked; its value is the trimmed stored option.
        auto* field = new LabeledTextField(QLatin1String(rows[i].first), options.value(QLatin1String(rows[i].second)).toString().trimmed(),
                                           QString(), unlocked, /*secure=*/_locked);
        field->setObjectName(QStringLiteral("server:") + QLatin1String(rows[i].second));
        _fields.fields[i] = field;
    }
    // The import/export widget gets its own copy of the field pointers, so it writes into the same
    // four widgets the tab reads.
    _importExport = new ServerConfigImportExportWidgets(*_ctx, _fields);
    auto* card = new SettingsCard(QStringLiteral("ID/Relay Server"), {_importExport});
    for (const auto& field : _fields.fields) card->addRow(field);
    QPointer<NetworkSettingsTab> self(this);
    // The callback holds a guarded pointer, so a press after the tab is destroyed does nothing.
    auto* apply = settingsButton(QStringLiteral("Apply"), [self] {
        if (self) spawn(self->apply(), QStringLiteral("apply the server configuration"));
    }, SettingsButtonOptions::disabledUnless(unlocked));
    apply->setProperty("settingsRole", QStringLiteral("applyServers"));
    auto* applyRow = new QWidget;
    auto* layout = new QHBoxLayout(applyRow);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->addStretch(1);
    layout->addWidget(apply);
    card->addRow(applyRow);
    return card;
}

QCoro::Task<> NetworkSettingsTab::apply() {
    QPointer<NetworkSettingsTab> self(this);
    QPointer<WindowContext> ctx = _ctx;
    if (!ctx) co_return;
    // Sends what the fields show now through the same setServerConfig used by import.
    const ServerConfigResult result = co_await setServerConfig(ctx, configOf(_fields));
    if (!self || !ctx) co_return;
    if (result.stored) {
        // After a stored config the tab rebuilds, so the fields are reloaded from the saved
        // options.
        rebuild();
        showToast(ctx.data(), translate(QStringLiteral("Successful")));
        co_return;
    }
    // On failure the fields keep the entered text and the ID, relay and API errors are shown under
    // them.
    showError(_fields.fields[0], result.idError);
    showError(_fields.fields[1], result.relayError);
    showError(_fields.fields[2], result.apiError);
    showToast(ctx.data(), translate(QStringLiteral("Failed")));
}

QWidget* NetworkSettingsTab::proxyCard() {
    auto* card = new SettingsCard(QStringLiteral("Proxy"));
    QPointer<WindowContext> c = _ctx;
    auto* button = settingsButton(QStringLiteral("Socks5/Http(s) Proxy"), [c] {
        // The guarded context is passed as a parameter of the lambda coroutine, so it is kept in
        // the coroutine frame and does not depend on the temporary lambda object outliving the
        // call.
        spawn([](QPointer<WindowContext> c) -> QCoro::Task<> { co_await changeSocks5Proxy(c); }(c), QStringLiteral("open the proxy dialog"));
    }, SettingsButtonOptions::disabledUnless(!_locked));
    button->setProperty("settingsRole", QStringLiteral("proxyButton"));
    card->addRow(button);
    return card;
}
