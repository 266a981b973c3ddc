/*
 * Builds the General tab. The constructor reads three flags once: incoming-only, outgoing-only and
 * custom client. build() uses them to choose cards and rows. The constructor also finds the shared
 * service-stopped flag in the registry, or else creates its own and reads the option. Cards that
 * need an asynchronous query start as hidden holders from pendingCard and are filled by a spawned
 * task through fillHolder; each task re-checks its QPointers after every await. Changes go through
 * the core, and most of them end with rebuild() so the page re-reads the stored values.
 */
#include "ui/settings/settings_general.h"

#include "bridge/kestrine.h"
#include "foundation/clock.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "platform/folder_picker.h"
#include "platform/window_host.h"
#include "ui/home/desktop_home_page.h"
#include "ui/settings/settings_rows.h"
#include "ui/theme.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/msgbox.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/widgets/refresh_wrapper.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A folder path: underlined and opened by the system on a click when it exists, plain otherwise.
class FolderLabel : public QLabel {
public:
    // Whether the folder exists is decided at construction and is not checked again on a click.
    FolderLabel(const QString& path, bool exists) : QLabel(path), _path(path), _exists(exists) {
        setWordWrap(true);
        if (exists) {
            setCursor(Qt::PointingHandCursor);
            setStyleSheet(QStringLiteral("text-decoration: underline;"));
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        // The base handler runs first; only a left click on an existing folder opens it.
        if (!_exists || event->button() != Qt::LeftButton) return;
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(_path)))
            qDebug().noquote() << "Failed to open the folder" << _path;
    }

private:
    QString _path;
    bool _exists;
};

// A card whose rows arrive once a query answers; empty (and hidden) until then.
QWidget* pendingCard(const QString& name) {
    auto* holder = new QWidget;
    holder->setObjectName(name);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // Stays hidden, taking no space, until fillHolder gives it content.
    holder->hide();
    return holder;
}

void fillHolder(QWidget* holder, QWidget* content) {
    holder->layout()->addWidget(content);
    // Already placed in the page, so it can be shown at once.
    if (holder->parentWidget()) {
        holder->show();
        return;
    }
    // A card whose query answered at once is filled before the page placed it: shown now, it
    // would be a window of its own for a moment and take the window's activation, and the keys,
    // with it. It shows on the next turn, in its place.
    QTimer::singleShot(0, holder, [holder] {
        if (holder->parentWidget()) holder->show();
    });
}

SettingsButtonOptions waylandButtonOptions(const QString& style) {
    SettingsButtonOptions o;
    o.tip = QStringLiteral("clear_Wayland_screen_selection_tip");
    o.style = style;
    return o;
}

DialogButtonOptions outlined() {
    DialogButtonOptions o;
    o.isOutline = true;
    return o;
}

// Any exception counts as false and is logged together with what was being read.
bool flagOf(const std::function<bool()>& read, const char* what) {
    try {
        return read();
    } catch (...) {
        qDebug().noquote() << "Failed to read" << what << ":" << currentExceptionText();
        return false;
    }
}

}  // namespace

// Reads a JSON array of [code, name] pairs. The first choice is always defaultKey, labelled with
// the translated "Default".
std::optional<LanguageChoices> languageChoices(const QString& langsJson, const QString& defaultKey) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(langsJson.toUtf8(), &error);
    // Unreadable JSON yields a document that is not an array, so it also gives std::nullopt.
    if (!doc.isArray()) return std::nullopt;
    LanguageChoices choices;
    choices.keys << defaultKey;
    choices.labels << translate(QStringLiteral("Default"));
    for (const QJsonValue& entry : doc.array()) {
        const QJsonArray pair = entry.toArray();
        // One malformed entry discards the whole list. Elements after the first two are ignored.
        if (pair.size() < 2 || !pair.at(0).isString() || !pair.at(1).isString()) return std::nullopt;
        const QString code = pair.at(0).toString();
        const QString name = pair.at(1).toString();
        // The search starts at 1, so the Default slot is never matched and a code equal to
        // defaultKey gets its own entry. A repeated code replaces the label:
        // [["en","A"],["en","B"]] gives the keys [default, "en"] with the label "B".
        const qsizetype at = choices.keys.indexOf(code, 1);
        if (at > 0) {
            choices.labels[at] = name;
        } else {
            choices.keys << code;
            choices.labels << name;
        }
    }
    return choices;
}

GeneralSettingsTab::GeneralSettingsTab(WindowContext& ctx, QWidget* parent) : SettingsTabPage(ctx, parent) {
    setObjectName(QStringLiteral("settingsGeneral"));
    // Looked up but not owned; the tab only reads it and listens to it.
    _stopService = ctx.registry().find<Observable<bool>>(QString::fromLatin1(kStopServiceTag));
    if (!_stopService) {
        // Without the home page's flag the tab reads the option itself.
        _ownStopService = std::make_unique<Observable<bool>>(false);
        _stopService = _ownStopService.get();
        QPointer<WindowContext> c(&ctx);
        QPointer<GeneralSettingsTab> self(this);
        // The pointers are parameters rather than captures, so they are copied into the coroutine
        // frame. Captures would belong to a lambda object that no longer exists once the call
        // returns.
        auto read = [](QPointer<WindowContext> c, QPointer<GeneralSettingsTab> self) -> QCoro::Task<> {
            const bool stopped = co_await mainGetBoolOption(c, QStringLiteral("stop-service"));
            if (self && self->_ownStopService) self->_ownStopService->set(stopped);
        };
        spawn(read(c, self), QStringLiteral("read the service state"));
    }
    // Each query that throws counts as false.
    _incomingOnly = flagOf([&] { return ctx.core().isIncomingOnly(); }, "is_incoming_only");
    _outgoingOnly = flagOf([&] { return ctx.core().isOutgoingOnly(); }, "is_outgoing_only");
    _custom = flagOf([&] { return isCustomClient(ctx); }, "is_custom_client");
}

void GeneralSettingsTab::build(QVBoxLayout* column) {
    // Outgoing-only clients get neither the service card nor the audio input card.
    if (!_outgoingOnly) column->addWidget(serviceCard());
    column->addWidget(themeCard());
    column->addWidget(languageCard());
    if (QWidget* card = hwcodecCard()) column->addWidget(card);
    if (!_outgoingOnly) column->addWidget(audioInputCard());
    column->addWidget(recordingCard());
    column->addWidget(waylandCard());
    column->addWidget(otherCard());
}

// ---- Service ----

QWidget* GeneralSettingsTab::serviceCard() {
    auto* card = new SettingsCard(QStringLiteral("Service"));
    auto* button = settingsButton(QString(), [this] { pressService(); });
    button->setObjectName(QStringLiteral("settingsAccentButton"));
    button->setProperty("settingsRole", QStringLiteral("serviceButton"));
    card->addRow(button);
    QPointer<QPushButton> b(button);
    // The label names the action: a stopped service shows "Start". The untranslated label is also
    // kept in "settingsLabel".
    auto show = [this, b] {
        if (!b) return;
        const QString label = _stopService->value() ? QStringLiteral("Start") : QStringLiteral("Stop");
        b->setProperty("settingsLabel", label);
        b->setText(translate(label));
        b->setEnabled(_serviceEnabled());
    };
    // The button is the context, so both connections end when the button is destroyed.
    connect(_stopService, &ObservableBase::changed, button, show);
    connect(&_serviceEnabled, &ObservableBase::changed, button, show);
    show();
    return card;
}

void GeneralSettingsTab::pressService() {
    // While the guard is on, presses are ignored.
    if (!_ctx || !_serviceEnabled()) return;
    _serviceEnabled.set(false);
    start_service(_ctx, _stopService->value());
    QPointer<GeneralSettingsTab> self(this);
    // Re-enables the button after kServiceButtonGuardMs. Only the tab's own flag is read again
    // here; the shared flag is left to the code that owns it.
    _ctx->clock()->schedule(kServiceButtonGuardMs, this, [self] {
        if (!self) return;
        self->_serviceEnabled.set(true);
        if (self->_ownStopService && self->_ctx) {
            auto reread = [](QPointer<GeneralSettingsTab> self) -> QCoro::Task<> {
                const bool stopped = co_await mainGetBoolOption(self->_ctx, QStringLiteral("stop-service"));
                if (self && self->_ownStopService) self->_ownStopService->set(stopped);
            };
            spawn(reread(self), QStringLiteral("read the service state"));
        }
    });
}

// ---- Theme ----

QWidget* GeneralSettingsTab::themeCard() {
    auto* card = new SettingsCard(QStringLiteral("Theme"));
    // The current preference is compared with "light", "dark" and "system"; the radio whose value
    // matches is shown as chosen.
    const QString current = toShortString(MyTheme::getThemeModePreference(*_ctx));
    const bool fixed = isOptionFixed(*_ctx, QStringLiteral("theme"));
    QPointer<GeneralSettingsTab> self(this);
    std::function<void(const QString&)> onChanged;
    if (!fixed) {
        onChanged = [self](const QString& value) {
            if (!self || !self->_ctx) return;
            auto change = [](QPointer<GeneralSettingsTab> self, ThemeMode mode) -> QCoro::Task<> {
                // Awaited before the rebuild, so the rebuilt card reads the new preference.
                co_await MyTheme::changeDarkMode(self->_ctx, mode);
                if (self) self->rebuild();
            };
            // Any value other than "light" or "dark" selects following the system.
            const ThemeMode mode = value == QLatin1String("light") ? ThemeMode::light
                                   : value == QLatin1String("dark") ? ThemeMode::dark
                                                                    : ThemeMode::system;
            spawn(change(self, mode), QStringLiteral("change the theme"));
        };
    }
    card->addRow(new SettingsRadio(QStringLiteral("light"), current, translate(QStringLiteral("Light")), onChanged));
    card->addRow(new SettingsRadio(QStringLiteral("dark"), current, translate(QStringLiteral("Dark")), onChanged));
    card->addRow(new SettingsRadio(QStringLiteral("system"), current, translate(QStringLiteral("Follow System")), onChanged));
    return card;
}

// ---- Language ----

QWidget* GeneralSettingsTab::languageCard() {
    QWidget* holder = pendingCard(QStringLiteral("languageCard"));
    spawn(fillLanguage(holder), QStringLiteral("list the languages"));
    return holder;
}

QCoro::Task<> GeneralSettingsTab::fillLanguage(QPointer<QWidget> holder) {
    QPointer<GeneralSettingsTab> self(this);
    QPointer<WindowContext> ctx = _ctx;
    const QString langs = co_await ctx->core().mainGetLangs();
    // The tab, the holder or the context may have gone while the languages were being listed.
    if (!self || !holder || !ctx) co_return;
    const auto choices = languageChoices(langs, defaultOptionLang(*ctx));
    if (!choices) {
        qDebug().noquote() << "Failed to read the language list:" << langs;
        co_return;
    }
    QString current = ctx->core().mainGetLocalOption(QStringLiteral("lang"));
    // A stored language not in the list, including the empty text, selects index 0, the Default
    // entry.
    if (!choices->keys.contains(current)) current = choices->keys.first();
    const bool fixed = isOptionFixed(*ctx, QStringLiteral("lang"));
    auto* card = new SettingsCard(QStringLiteral("Language"));
    auto* combo = new SettingsComboBox(choices->keys, choices->labels, current, [self](const QString& key) {
        if (self) spawn(self->chooseLanguage(key), QStringLiteral("change the language"));
    }, !fixed);
    combo->setObjectName(QStringLiteral("languageChooser"));
    combo->setFixedWidth(SettingsCard::kWidth - 40);
    card->addRow(combo);
    fillHolder(holder, card);
}

QCoro::Task<> GeneralSettingsTab::chooseLanguage(QString key) {
    QPointer<WindowContext> ctx = _ctx;
    if (!ctx) co_return;
    // Three steps in order: store the choice, reload every window, then tell the core. Each step
    // checks that the context still exists.
    co_await ctx->core().mainSetLocalOption(QStringLiteral("lang"), key);
    if (!ctx) co_return;
    co_await reloadAllWindows(ctx);
    if (!ctx) co_return;
    co_await ctx->core().mainChangeLanguage(key);
}

// ---- Hardware codec ----

QWidget* GeneralSettingsTab::hwcodecCard() {
    const bool hwcodec = flagOf([&] { return _ctx->core().mainHasHwcodec(); }, "main_has_hwcodec");
    const bool vram = flagOf([&] { return _ctx->core().mainHasVram(); }, "main_has_vram");
    // Either capability is enough to show the card.
    if (!hwcodec && !vram) return nullptr;
    auto* card = new SettingsCard(QStringLiteral("Hardware Codec"));
    QPointer<WindowContext> ctx = _ctx;
    OptionCheckBoxOptions options;
    // Only switching the codec on starts a check; switching it off does nothing more.
    options.update = [ctx](bool on) {
        if (on && ctx) spawn(ctx->core().mainCheckHwcodec(), QStringLiteral("check the hardware codecs"));
    };
    card->addRow(new OptionCheckBox(*_ctx, QStringLiteral("Enable hardware codec"), QStringLiteral("enable-hwcodec"), options));
    return card;
}

// ---- Audio input ----

QWidget* GeneralSettingsTab::audioInputCard() {
    QWidget* holder = pendingCard(QStringLiteral("audioInputCard"));
    spawn(fillAudioInput(holder), QStringLiteral("list the audio inputs"));
    return holder;
}

QCoro::Task<> GeneralSettingsTab::fillAudioInput(QPointer<QWidget> holder) {
    QPointer<GeneralSettingsTab> self(this);
    QPointer<WindowContext> ctx = _ctx;
    const CoreTextList inputs = co_await ctx->core().mainGetSoundInputs();
    if (!self || !holder || !ctx) co_return;
    // A device name the core could not give as text is left out, with a log line.
    QStringList devices;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        // Caught per item, so one unreadable name does not drop the other devices.
        try {
            devices << inputs.at(i);
        } catch (...) {
            qDebug().noquote() << "Failed to read a sound input:" << currentExceptionText();
        }
    }
    const QString stored = co_await ctx->core().mainGetOption(QStringLiteral("audio-input"));
    // Checked again, since a second await has passed.
    if (!self || !holder || !ctx) co_return;
    const QString systemSound = translate(QStringLiteral("System Sound"));
    // The translated "System Sound" comes first. Duplicate device names are dropped while the
    // order is kept.
    QStringList names{systemSound};
    for (const QString& d : devices)
        if (!names.contains(d)) names << d;
    // An empty stored value shows the System Sound entry.
    const QString current = stored.isEmpty() ? systemSound : stored;
    auto* card = new SettingsCard(QStringLiteral("Audio Input Device"));
    // The same list serves as both the keys and the labels, so the chosen text is the device name
    // itself.
    auto* combo = new SettingsComboBox(names, names, current, [self, systemSound](const QString& device) {
        if (self) spawn(self->chooseAudioInput(device, systemSound), QStringLiteral("set the audio input"));
    }, !isOptionFixed(*ctx, QStringLiteral("audio-input")));
    combo->setObjectName(QStringLiteral("audioInputChooser"));
    combo->setFixedWidth(SettingsCard::kWidth - 40);
    card->addRow(combo);
    fillHolder(holder, card);
}

QCoro::Task<> GeneralSettingsTab::chooseAudioInput(QString device, QString systemSound) {
    QPointer<GeneralSettingsTab> self(this);
    QPointer<WindowContext> ctx = _ctx;
    if (!ctx) co_return;
    // Choosing System Sound writes the empty text, the reverse of the reading above, so that
    // choice is stored as empty.
    co_await ctx->core().mainSetOption(QStringLiteral("audio-input"), device == systemSound ? QString() : device);
    if (self) rebuild();
}

// ---- Recording ----

QWidget* GeneralSettingsTab::recordingCard() {
    QWidget* holder = pendingCard(QStringLiteral("recordingCard"));
    spawn(fillRecording(holder), QStringLiteral("read the recording folders"));
    return holder;
}

QCoro::Task<> GeneralSettingsTab::fillRecording(QPointer<QWidget> holder) {
    QPointer<GeneralSettingsTab> self(this);
    QPointer<WindowContext> ctx = _ctx;
    if (!ctx || !holder) co_return;
    Kestrine& core = ctx->core();
    // The folder for incoming recordings is shown only when the program reports itself as
    // installed.
    const bool showRoot = core.mainIsInstalled();
    const QString userDir = core.mainVideoSaveDirectory(false);
    const QString rootDir = showRoot ? core.mainVideoSaveDirectory(true) : QString();
    // An empty path counts as missing, and its label is not clickable.
    const bool userExists = !userDir.isEmpty() && QDir(userDir).exists();
    const bool rootExists = showRoot && !rootDir.isEmpty() && QDir(rootDir).exists();

    auto* card = new SettingsCard(QStringLiteral("Recording"));
    card->addRow(new OptionCheckBox(*ctx, QStringLiteral("Automatically record incoming sessions"),
                                    QStringLiteral("allow-auto-record-incoming")));
    auto folderRow = [](const QString& label, QWidget* folder, QWidget* tail) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 0);
        layout->setSpacing(8);
        auto* name = new QLabel(translate(label) + QStringLiteral(":"));
        name->setStyleSheet(QStringLiteral("color: %1;").arg(settings_scheme::kMuted.name()));
        layout->addWidget(name);
        layout->addWidget(folder, 1);
        if (tail) layout->addWidget(tail);
        return row;
    };
    // When installed there are two rows: Incoming, without a button, and Outgoing, with Change.
    // Otherwise there is a single Directory row.
    if (showRoot) {
        auto* root = new FolderLabel(rootDir, rootExists);
        root->setObjectName(QStringLiteral("recordingRootFolder"));
        card->addRow(folderRow(QStringLiteral("Incoming"), root, nullptr));
    }
    auto* user = new FolderLabel(userDir, userExists);
    user->setObjectName(QStringLiteral("recordingFolder"));
    const bool fixed = isOptionFixed(*ctx, QStringLiteral("video-save-directory"));
    // The current folder is captured so the picker starts there.
    QPushButton* change = settingsButton(QStringLiteral("Change"), [self, userDir] {
        if (self) spawn(self->changeRecordingFolder(userDir), QStringLiteral("change the recording folder"));
    }, SettingsButtonOptions::disabledUnless(!fixed));
    change->setProperty("settingsRole", QStringLiteral("changeRecordingFolder"));
    card->addRow(folderRow(showRoot ? QStringLiteral("Outgoing") : QStringLiteral("Directory"), user, change));
    fillHolder(holder, card);
    // With no co_await in the body, this co_return is what makes the function a coroutine
    // returning QCoro::Task.
    co_return;
}

QCoro::Task<> GeneralSettingsTab::changeRecordingFolder(QString current) {
    QPointer<GeneralSettingsTab> self(this);
    QPointer<WindowContext> ctx = _ctx;
    const std::optional<QString> chosen = co_await WindowHost::instance().folderPicker().pickFolder(this, QString(), current);
    // With no folder chosen, nothing is written and the page stays as it is.
    if (!self || !ctx || !chosen) co_return;
    co_await ctx->core().mainSetOption(QStringLiteral("video-save-directory"), *chosen);
    if (self) rebuild();
}

// ---- Wayland ----

QWidget* GeneralSettingsTab::waylandCard() {
    QWidget* holder = pendingCard(QStringLiteral("waylandCard"));
    spawn(fillWayland(holder), QStringLiteral("read the Wayland screen selection"));
    return holder;
}

QCoro::Task<> GeneralSettingsTab::fillWayland(QPointer<QWidget> holder) {
    QPointer<GeneralSettingsTab> self(this);
    QPointer<WindowContext> ctx = _ctx;
    const QString token = co_await ctx->core().mainHandleWaylandScreencastRestoreToken(QStringLiteral("get"));
    // An empty token means there is no selection to clear, so the holder stays hidden.
    if (!self || !holder || !ctx || token.isEmpty()) co_return;
    auto* card = new SettingsCard(QStringLiteral("Wayland"));
    const QColor error = MyTheme::of(this).error;
    QPushButton* clear = settingsButton(QStringLiteral("Clear Wayland screen selection"), [self] {
        if (self) spawn(self->clearWayland(), QStringLiteral("clear the Wayland screen selection"));
    }, waylandButtonOptions(QStringLiteral("QPushButton { background: rgba(%1,%2,%3,191); color: white; border: none;"
                                " border-radius: 6px; padding: 7px 18px; }")
                     .arg(error.red()).arg(error.green()).arg(error.blue())));
    clear->setProperty("settingsRole", QStringLiteral("clearWayland"));
    card->addRow(clear);
    fillHolder(holder, card);
}

QCoro::Task<> GeneralSettingsTab::clearWayland() {
    QPointer<GeneralSettingsTab> self(this);
    QPointer<WindowContext> ctx = _ctx;
    FFI* ffi = ctx ? globalFFI(*ctx) : nullptr;
    if (!ffi) co_return;
    OverlayDialogManager& dialogs = dialogsOf(*ffi);
    QPointer<OverlayDialogManager> dm(&dialogs);
    auto confirmed = std::make_shared<bool>(false);
    auto done = [dm] {
        if (dm) dm->dismissAll();
    };
    QWidget* content = new QLabel(translate(QStringLiteral("confirm_clear_Wayland_screen_selection_tip")));
    // Read now, because the error box needs it after the core has answered.
    const QString sessionId = ffi->sessionIdText();
    // OK leaves the dialog open; the task dismisses it once the core has answered.
    auto ok = [self, ctx, dm, sessionId] {
        if (!self || !ctx) return;
        auto run = [](QPointer<GeneralSettingsTab> self, QPointer<WindowContext> ctx, QPointer<OverlayDialogManager> dm,
                      QString sessionId) -> QCoro::Task<> {
            const QString answer = co_await ctx->core().mainHandleWaylandScreencastRestoreToken(QStringLiteral("clear"));
            if (!dm) co_return;
            dm->dismissAll();
            // A non-empty answer is shown as the error text; an empty one means it was cleared,
            // and the page is rebuilt.
            if (!answer.isEmpty()) {
                msgBox(sessionId, QStringLiteral("custom-nocancel"), QStringLiteral("Error"), answer, QString(), *dm);
            } else if (self) {
                self->rebuild();
            }
        };
        spawn(run(self, ctx, dm, sessionId), QStringLiteral("clear the Wayland screen selection"));
    };
    msgBoxCommon(dialogs, QStringLiteral("Confirmation"), content,
                 {dialogButton(QStringLiteral("OK"), ok), dialogButton(QStringLiteral("Cancel"), done, outlined())});
    co_return;
}

// ---- Other ----

QWidget* GeneralSettingsTab::wallpaperRow() {
    QWidget* holder = pendingCard(QStringLiteral("wallpaperRow"));
    spawn(fillWallpaper(holder), QStringLiteral("ask for wallpaper removal"));
    return holder;
}

QCoro::Task<> GeneralSettingsTab::fillWallpaper(QPointer<QWidget> holder) {
    QPointer<GeneralSettingsTab> self(this);
    QPointer<WindowContext> ctx = _ctx;
    const bool supported = co_await ctx->core().mainSupportRemoveWallpaper();
    if (!self || !holder || !ctx || !supported) co_return;
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The slot is tracked so that showTest does nothing once the slot is destroyed.
    QPointer<QWidget> testSlot;
    auto* slot = new QWidget;
    auto* slotLayout = new QHBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    testSlot = slot;
    auto showTest = [ctx, testSlot](bool on) {
        if (!testSlot || !ctx) return;
        // The test button follows the option at once: removed when off, a fresh one when on.
        for (QWidget* old : testSlot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) old->deleteLater();
        if (!on) return;
        QPointer<WindowContext> c = ctx;
        auto* test = new CountDownButton(*ctx, QStringLiteral("Test"), kWallpaperTestSeconds, [c] {
            if (c) spawn(c->core().mainTestWallpaper(), QStringLiteral("test the wallpaper removal"));
        });
        test->setProperty("settingsRole", QStringLiteral("wallpaperTest"));
        testSlot->layout()->addWidget(test);
    };
    OptionCheckBoxOptions options;
    // The checkbox's update hook drives the test button.
    options.update = showTest;
    auto* box = new OptionCheckBox(*ctx, QStringLiteral("Remove wallpaper during incoming sessions"),
                                   QStringLiteral("allow-remove-wallpaper"), options);
    layout->addWidget(box, 1);
    layout->addWidget(slot);
    // Sets the initial state from a synchronous read of the option.
    showTest(mainGetBoolOptionSync(*ctx, QStringLiteral("allow-remove-wallpaper")));
    fillHolder(holder, row);
}

QWidget* GeneralSettingsTab::otherCard() {
    auto* card = new SettingsCard(QStringLiteral("Other"));
    WindowContext& ctx = *_ctx;
    // Rows built with local() pass isServer = false; the rows without it use the default options.
    auto local = [] {
        OptionCheckBoxOptions o;
        o.isServer = false;
        return o;
    };
    if (!_incomingOnly)
        card->addRow(new OptionCheckBox(ctx, QStringLiteral("Confirm before closing multiple tabs"),
                                        QStringLiteral("enable-confirm-closing-tabs"), local()));
    card->addRow(new OptionCheckBox(ctx, QStringLiteral("Adaptive bitrate"), QStringLiteral("enable-abr")));
    if (!_outgoingOnly) card->addRow(wallpaperRow());
    if (!_incomingOnly) {
        card->addRow(new OptionCheckBox(ctx, QStringLiteral("Open connection in new tab"),
                                        QStringLiteral("enable-open-new-connections-in-tabs"), local()));
        QPointer<WindowContext> c(&ctx);
        OptionCheckBoxOptions texture = local();
        texture.tip = QStringLiteral("texture_render_tip");
        // The state comes from the core's texture-render query, not from reading the option text.
        texture.optGetter = [c] { return c && c->core().mainGetUseTextureRender(); };
        // Written as "Y" or "N" in every client.
        texture.optSetter = [c](QString key, bool on) -> QCoro::Task<> {
            // When the context is gone, an already finished task is returned instead of a write.
            if (!c) return []() -> QCoro::Task<> { co_return; }();
            return c->core().mainSetLocalOption(key, on ? QStringLiteral("Y") : QStringLiteral("N"));
        };
        card->addRow(new OptionCheckBox(ctx, QStringLiteral("Use texture rendering"), QStringLiteral("use-texture-render"), texture));
        if (!_custom)
            card->addRow(new OptionCheckBox(ctx, QStringLiteral("Check for software update on startup"),
                                            QStringLiteral("enable-check-update"), local()));
        if (!_outgoingOnly)
            card->addRow(new OptionCheckBox(ctx, QStringLiteral("Capture screen using DirectX"),
                                            QStringLiteral("enable-directx-capture")));
    }
    // If this query throws, the headless row is left out.
    if (flagOf([&] { return ctx.core().mainShowOption(); }, "main_show_option"))
        card->addRow(new OptionCheckBox(ctx, QStringLiteral("Allow linux headless"), QStringLiteral("allow-linux-headless")));
    return card;
}
