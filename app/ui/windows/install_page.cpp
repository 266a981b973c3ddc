/*
 * Shows the installer window. An InstallPage wraps a single unclosable tab holding
 * InstallPageBody, on a theme-coloured background inside resize strips. At construction the body
 * reads three things from the core: the default path, the shortcut options and the flag that
 * decides whether "Run without install" is shown. It then lets the user change the folder, toggle
 * the two options, and install, run without installing or cancel. The observables enabled and
 * showProgress drive refresh, which sets the button states, the progress bar and the theme
 * colours. The window's close event and its closed signal both lead to closing the global model,
 * at most once.
 */
#include "ui/windows/install_page.h"

#include "bridge/kestrine.h"
#include "ui/builders.h"
#include "models/windows/common_core.h"
#include "foundation/spawn.h"
#include "ui/theme.h"
#include "foundation/translate.h"
#include "models/windows/web_link.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/msgbox.h"
#include "foundation/window_context.h"
#include "ui/windows/desktop_tab.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/settings/install_options.h"
#include "ui/windows/tab_pages.h"
#include "ui/windows/drag_to_resize_area.h"
#include "ui/windows/tabbar_glyphs.h"
#include "ui/windows/window_action_panel.h"
#include "platform/folder_picker.h"
#include "platform/window_control.h"
#include "platform/window_host.h"
#include "models/session/model.h"
#include "models/windows/state_model.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kButtonStyle = QStringLiteral("font-size: 14px; font-weight: 400; padding: 15px 12px; min-height: 0px;");

// Works like a guarded read: a throwing query is logged and the given fallback is returned.
template <typename T>
T coreRead(const char* what, T fallback, const std::function<T()>& read) {
    try {
        return read();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to read %1:").arg(QString::fromLatin1(what)) << currentExceptionText();
        return fallback;
    }
}

// A check box and its label; a click anywhere on the row flips the option while enabled.
class OptionRow : public QWidget {
public:
    // Both observables are held by reference, so they must outlive the row. A change in either one
    // re-syncs the box.
    OptionRow(const QString& label, Observable<bool>& value, Observable<bool>& enabled, const QString& name)
        : _value(value), _enabled(enabled) {
        setObjectName(name);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 2, 8, 2);
        row->setSpacing(8);
        _box = new QCheckBox;
        _box->setObjectName(name + QStringLiteral("Box"));
        _box->setFocusPolicy(Qt::NoFocus);
        // The box ignores the mouse, so every click lands on the row, which does the toggling
        // itself.
        _box->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        row->addWidget(_box);
        auto* text = new QLabel(translate(label));
        row->addWidget(text);
        row->addStretch(1);
        setCursor(Qt::PointingHandCursor);
        QObject::connect(&value, &ObservableBase::changed, this, [this] { sync(); });
        QObject::connect(&enabled, &ObservableBase::changed, this, [this] { sync(); });
        sync();
    }
    QCheckBox* box() const { return _box; }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A toggle happens only on a left-button release still inside the row, so dragging off the
        // row cancels it.
        if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
        if (_enabled()) _value.set(!_value());
    }
    void paintEvent(QPaintEvent*) override {
        // The hover highlight is drawn only while the row is enabled and under the cursor. The
        // enter and leave events repaint to switch it on and off.
        if (!underMouse() || !_enabled()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(MyTheme::of(this).hover);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    // Mirrors both observables onto the box and disables the whole row along with it, which also
    // greys the label.
    void sync() {
        _box->setChecked(_value());
        _box->setEnabled(_enabled());
        setEnabled(_enabled());
    }
    Observable<bool>& _value;
    Observable<bool>& _enabled;
    QCheckBox* _box;
};

class AgreementLink : public QLabel {
public:
    AgreementLink() {
        setObjectName(QStringLiteral("agreementLink"));
        setText(QStringLiteral("<u>%1</u>").arg(translate(QStringLiteral("End-user license agreement")).toHtmlEscaped()));
        // The tooltip shows the target address before a click opens it.
        setToolTip(InstallPageBody::kPrivacyPolicyUrl);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) launchWebUrl(InstallPageBody::kPrivacyPolicyUrl);
    }
};

}  // namespace

// ---- InstallPage ----

InstallPage::InstallPage(WindowContext& ctx, QWidget* parent) : QWidget(parent), _ctx(&ctx) {
    // Like the main page, this page registers its own tab controller on the context. The
    // destructor clears it only if it is still the one registered.
    setObjectName(QStringLiteral("installPage"));
    _controller = new DesktopTabController(DesktopTabType::main, &ctx, this);
    ctx.setTabController(_controller);

    _body = new InstallPageBody(ctx);
    _body->setObjectName(QStringLiteral("install"));
    TabInfo tab;
    tab.key = QStringLiteral("install");
    tab.label = QStringLiteral("install");
    tab.closable = false;
    TabPages::add(*_controller, tab, _body);

    auto* background = new QWidget;
    background->setObjectName(QStringLiteral("installBackground"));
    // The background is restyled on each theme change. The connection is tied to the background
    // widget, and the closure does nothing once the context is gone.
    auto paintBackground = [background, c = QPointer<WindowContext>(&ctx)] {
        if (!c) return;
        const ThemeData& t = c->theme().data();
        background->setStyleSheet(QStringLiteral("QWidget#installBackground { background: %1; }").arg(t.pageBackground.name(QColor::HexArgb)));
    };
    paintBackground();
    connect(&ctx.theme(), &WindowTheme::changed, background, paintBackground);
    auto* bl = new QVBoxLayout(background);
    bl->setContentsMargins(0, 0, 0, 0);
    _tab = new DesktopTab(ctx, _controller);
    bl->addWidget(_tab);

    // Unlike the main page there is no compatible-mode branch, and the edge size is read once
    // rather than followed.
    _root = new DragToResizeArea(background, ctx.state().resizeEdgeSize(), windowManagerEnableResizeEdges);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_root);
}

InstallPage::~InstallPage() {
    delete _root;
    // Registration is cleared only if it still points at this controller, so a later window page
    // keeps its own.
    if (_ctx && _controller && _ctx->tabController() == _controller) _ctx->setTabController(nullptr);
}

// ---- InstallPageBody ----

QString InstallPageBody::choiceWords(bool startMenu, bool desktopIcon) {
    // Builds the words passed to the installer, each led by a space. For example, both true gives
    // " startmenu desktopicon", and neither gives an empty string.
    QString words;
    if (startMenu) words += QStringLiteral(" startmenu");
    if (desktopIcon) words += QStringLiteral(" desktopicon");
    return words;
}

std::pair<bool, bool> InstallPageBody::readInstallOptions(const QString& optionsJson) {
    // The leading :: calls the free function of the same name rather than this member.
    return ::readInstallOptions(optionsJson);
}

InstallPageBody::InstallPageBody(WindowContext& ctx, QWidget* parent) : QWidget(parent), _ctx(&ctx) {
    // Each read has a fallback: an empty path, the options text {} and false. A failed options
    // read therefore yields whatever the parser gives for an empty object. A failed flag read
    // keeps the Run without install button.
    const QString path = coreRead<QString>("the install path", QString(), [&ctx] { return ctx.core().installInstallPath(); });
    const QString options = coreRead<QString>("the install options", QStringLiteral("{}"),
                                              [&ctx] { return ctx.core().installInstallOptions(); });
    const auto [startMenu, desktop] = readInstallOptions(options);
    startMenuShortcuts.set(startMenu);
    desktopIcon.set(desktop);
    const bool hideRunWithout = coreRead<bool>("install_show_run_without_install", false,
                                               [&ctx] { return ctx.core().installShowRunWithoutInstall(); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("installScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area and its content are transparent, so the page background shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget#installContent { background: transparent; }"));
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("installContent"));
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(52, 39, 52, 39);
    column->setSpacing(0);

    auto* title = new QLabel(translate(QStringLiteral("Installation")));
    title->setObjectName(QStringLiteral("installTitle"));
    QFont tf = title->font();
    tf.setPixelSize(28);
    title->setFont(tf);
    column->addWidget(title);

    // Folder row.
    column->addSpacing(26);
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(0);
    auto* pathLabel = new QLabel(translate(QStringLiteral("Installation Path")) + QStringLiteral(":"));
    folderRow->addWidget(pathLabel);
    folderRow->addSpacing(10);
    _folder = new QLineEdit(path);
    _folder->setObjectName(QStringLiteral("installFolder"));
    // The path is read-only, so it changes only through Change Path.
    _folder->setReadOnly(true);
    _folder->setTextMargins(6, 6, 6, 6);
    folderRow->addWidget(_folder, 1);
    folderRow->addSpacing(10);
    // Button callbacks hold a QPointer to the body and do nothing once it is deleted.
    QPointer<InstallPageBody> self(this);
    _changePath = dialogButton(QStringLiteral("Change Path"), [self] {
        if (self) spawn(self->changePath(), QStringLiteral("change the install path"));
    }, DialogButtonOptions{tabbarGlyphIcon(tabbar_glyph::kFolder, 16, QColor::fromRgba(0xFF0071FF)), true, kButtonStyle, {}});
    _changePath->setObjectName(QStringLiteral("changePathButton"));
    folderRow->addWidget(_changePath);
    column->addLayout(folderRow);
    column->addSpacing(26);

    // Both rows share the enabled observable, so installing locks them along with the buttons.
    auto* startRow = new OptionRow(QStringLiteral("Create start menu shortcuts"), startMenuShortcuts, enabled,
                                   QStringLiteral("startMenuOption"));
    auto* desktopRow = new OptionRow(QStringLiteral("Create desktop icon"), desktopIcon, enabled, QStringLiteral("desktopIconOption"));
    _optionRows = {startRow, desktopRow};
    column->addWidget(startRow, 0, Qt::AlignLeft);
    column->addSpacing(7);
    column->addWidget(desktopRow, 0, Qt::AlignLeft);

    // Agreement.
    column->addSpacing(26);
    _agreement = new QFrame;
    _agreement->setObjectName(QStringLiteral("agreementBox"));
    auto* ar = new QHBoxLayout(_agreement);
    ar->setContentsMargins(12, 12, 12, 12);
    ar->setSpacing(16);
    auto* info = new QLabel;
    info->setObjectName(QStringLiteral("agreementIcon"));
    info->setFixedSize(32, 32);
    ar->addWidget(info, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(13);
    auto* tip = new QLabel(translate(QStringLiteral("agreement_tip")));
    tip->setObjectName(QStringLiteral("agreementTip"));
    tip->setWordWrap(true);
    texts->addWidget(tip);
    auto* linkRow = new QHBoxLayout;
    linkRow->setSpacing(5);
    auto* launch = new QLabel;
    launch->setObjectName(QStringLiteral("agreementLaunchIcon"));
    launch->setFixedSize(16, 16);
    linkRow->addWidget(launch);
    linkRow->addWidget(new AgreementLink);
    linkRow->addStretch(1);
    texts->addLayout(linkRow);
    ar->addLayout(texts, 1);
    column->addWidget(_agreement);
    column->addSpacing(26);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    // The progress area takes the remaining width; it holds the bar only while installing.
    auto* progressArea = new QWidget;
    progressArea->setObjectName(QStringLiteral("installProgressArea"));
    auto* pl = new QHBoxLayout(progressArea);
    pl->setContentsMargins(0, 0, 10, 0);
    _progress = new QProgressBar;
    _progress->setObjectName(QStringLiteral("installProgress"));
    // A 0 to 0 range makes the bar an indeterminate busy indicator.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(4);
    _progress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _progress->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(0,113,255,0.18); border: none; border-radius: 2px; }"
                                            "QProgressBar::chunk { background: #0071ff; border-radius: 2px; }"));
    pl->addWidget(_progress, 1, Qt::AlignVCenter);
    buttons->addWidget(progressArea, 1);
    _cancel = dialogButton(QStringLiteral("Cancel"), [self] { if (self) self->cancel(); },
                           DialogButtonOptions{tabbarGlyphIcon(tabbar_glyph::kClose, 16, QColor::fromRgba(0xFF0071FF)), true, kButtonStyle, {}});
    _cancel->setObjectName(QStringLiteral("installCancel"));
    buttons->addWidget(_cancel);
    buttons->addSpacing(10);
    _install = dialogButton(QStringLiteral("Accept and Install"), [self] { if (self) self->acceptAndInstall(); },
                            DialogButtonOptions{tabbarGlyphIcon(tabbar_glyph::kCheck, 16, Qt::white), false, kButtonStyle, {}});
    _install->setObjectName(QStringLiteral("installAccept"));
    buttons->addWidget(_install);
    // _runWithout stays null when the button is hidden; the loops over buttons skip null entries.
    if (!hideRunWithout) {
        buttons->addSpacing(10);
        _runWithout = dialogButton(QStringLiteral("Run without install"), [self] { if (self) self->runWithoutInstall(); },
                                   DialogButtonOptions{tabbarGlyphIcon(tabbar_glyph::kScreenShare, 16, QColor::fromRgba(0xFF0071FF)), true, kButtonStyle, {}});
        _runWithout->setObjectName(QStringLiteral("installRunWithout"));
        buttons->addWidget(_runWithout);
    }
    column->addLayout(buttons);
    column->addStretch(1);
    // A little room between each button's icon and its text.
    for (DialogButton* b : {_changePath, _cancel, _install, _runWithout})
        if (b) b->setText(QStringLiteral(" ") + b->text());

    // refresh reruns when either observable or the theme changes.
    connect(&showProgress, &ObservableBase::changed, this, &InstallPageBody::refresh);
    connect(&enabled, &ObservableBase::changed, this, &InstallPageBody::refresh);
    connect(&ctx.theme(), &WindowTheme::changed, this, &InstallPageBody::refresh);
    // Without a window control, neither close hook is connected.
    if (WindowControl* control = windowControlOf(ctx)) {
        connect(control, &WindowControl::windowEvent, this, [this](WindowEvent e) {
            if (e == WindowEvent::close) onCloseRequest();
        });
        connect(control, &WindowControl::closed, this, &InstallPageBody::closeGlobalFFI);
    }
    refresh();
}

QString InstallPageBody::folder() const { return _folder->text(); }

void InstallPageBody::refresh() {
    // This locks only the four buttons; the option rows follow enabled through their own sync.
    const bool on = enabled();
    for (QWidget* w : {static_cast<QWidget*>(_changePath), static_cast<QWidget*>(_cancel), static_cast<QWidget*>(_install),
                       static_cast<QWidget*>(_runWithout)}) {
        if (w) w->setEnabled(on);
    }
    _progress->setVisible(showProgress());
    const bool dark = _ctx && _ctx->theme().isDark();
    // Colours are picked per theme, and a missing context counts as the light theme.
    const QColor fill = dark ? QColor::fromRgba(0x8757575A) : QColor::fromRgba(0xFFF5F5F5);
    _agreement->setStyleSheet(QStringLiteral("QFrame#agreementBox { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                             "QFrame#agreementBox QLabel { background: transparent; border: none; }")
                                  .arg(fill.name(QColor::HexArgb), dark ? QStringLiteral("#5f6368") : QStringLiteral("#bdbdbd")));
    _folder->setStyleSheet(QStringLiteral("QLineEdit#installFolder { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                          " padding: 9px 10px; }")
                               .arg(dark ? QStringLiteral("#24252b") : QStringLiteral("#ffffff"),
                                    dark ? QStringLiteral("#ffffff") : QStringLiteral("#1f1f1f"),
                                    dark ? QStringLiteral("#3a3b42") : QStringLiteral("#c9ccd3")));
    const QColor text = dark ? QColor(Qt::white) : QColor::fromRgba(0xFF333333);
    // Icons are looked up by object name and recoloured for the current theme.
    if (auto* icon = findChild<QLabel*>(QStringLiteral("agreementIcon"))) icon->setPixmap(tabbarGlyphPixmap(tabbar_glyph::kInfo, 32, text));
    if (auto* icon = findChild<QLabel*>(QStringLiteral("agreementLaunchIcon")))
        icon->setPixmap(tabbarGlyphPixmap(tabbar_glyph::kLaunch, 16, QColor::fromRgba(0xFF0071FF)));
    if (auto* link = findChild<QLabel*>(QStringLiteral("agreementLink")))
        link->setStyleSheet(QStringLiteral("color: #0071ff;"));
}

QCoro::Task<> InstallPageBody::changePath() {
    // Both the body and the context may be deleted while the picker or the name query is awaited,
    // so they are checked again after each await.
    if (!enabled() || !_ctx) co_return;
    QPointer<InstallPageBody> self(this);
    QPointer<WindowContext> ctx = _ctx;
    const QString title = translate(QStringLiteral("Change Path"));
    const QString start = folder();
    const std::optional<QString> picked = co_await WindowHost::instance().folderPicker().pickFolder(window(), title, start);
    // Cancelling, or picking an empty folder, leaves the path unchanged.
    if (!self || !ctx || !picked || picked->isEmpty()) co_return;
    QString appName;
    try {
        appName = co_await ctx->core().mainGetAppName();
    } catch (...) {
        qDebug().noquote() << "Failed to read the application name:" << currentExceptionText();
        // A failed name read also leaves the path unchanged.
        co_return;
    }
    if (!self) co_return;
    QString base = *picked;
    while (base.size() > 1 && (base.endsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('\\')))) base.chop(1);
    self->_folder->setText(base + QDir::separator() + appName);
}

void InstallPageBody::acceptAndInstall() {
    if (!enabled() || !_ctx) return;
    // The controls are locked and the bar is shown before the core call starts, so a second click
    // finds enabled false and returns. Nothing in this method turns them back on.
    enabled.set(false);
    showProgress.set(true);
    const QString words = choiceWords(startMenuShortcuts(), desktopIcon());
    QPointer<WindowContext> ctx = _ctx;
    const QString path = folder();
    // The values are passed as coroutine parameters, so copies of them live in the coroutine frame
    // after this function returns.
    spawn([](QPointer<WindowContext> c, QString w, QString p) -> QCoro::Task<> {
        if (!c) co_return;
        co_await c->core().installInstallMe(w, p);
    }(ctx, words, path), QStringLiteral("install"));
}

void InstallPageBody::runWithoutInstall() {
    // Unlike installing, this leaves the controls enabled and the bar hidden.
    if (!enabled() || !_ctx) return;
    QPointer<WindowContext> ctx = _ctx;
    spawn([](QPointer<WindowContext> c) -> QCoro::Task<> {
        if (!c) co_return;
        co_await c->core().installRunWithoutInstall();
    }(ctx), QStringLiteral("run without install"));
}

void InstallPageBody::cancel() {
    if (!enabled() || !_ctx) return;
    // Cancel closes the window through its control, and does nothing while the page is disabled.
    if (WindowControl* control = windowControlOf(*_ctx)) control->close();
}

void InstallPageBody::closeGlobalFFI() {
    // The flag makes the model close at most once, even when both the close event and the closed
    // signal arrive.
    if (_ffiClosed || !_ctx) return;
    _ffiClosed = true;
    if (FFI* ffi = globalFFI(*_ctx)) spawn(ffi->close(), QStringLiteral("close the install window's model"));
}

// A close request first closes the model, then clears close prevention so that the close that
// follows goes through.
void InstallPageBody::onCloseRequest() {
    if (!_ctx) return;
    closeGlobalFFI();
    if (WindowControl* control = windowControlOf(*_ctx)) {
        control->setPreventClose(false);
        control->close();
    }
}
