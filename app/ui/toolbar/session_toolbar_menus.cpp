/*
 * Builds the session toolbar's menu slots and fills toolbar menus from entry lists. Each slot
 * factory returns a ToolbarMenuSlot whose `make` creates one button for the RemoteToolbar, with
 * `visible` and `watch` where the button depends on session state; sessionToolbarMenus lists them
 * in bar order. addToolbarMenuEntries turns each entry variant into a menu action, with special
 * rows for the custom resolution, voice-call devices, the resolution submenu and plugin items.
 * Lists that arrive asynchronously go through fillLater, which reserves a placeholder action at
 * once and fills it only if the menu has not been opened again in the meantime.
 */
#include "ui/toolbar/session_toolbar_menus.h"

#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/cm/chat_model.h"
#include "models/toolbar/display_menu.h"
#include "models/toolbar/keyboard_menu.h"
#include "models/session/model.h"
#include "models/session/recording_model.h"
#include "models/toolbar/resolution_menu.h"
#include "models/toolbar/screen_adjustor.h"
#include "models/toolbar/session_buttons.h"
#include "models/session/shared_states.h"
#include "ui/toolbar/monitor_menu_view.h"
#include "ui/toolbar/toolbar_items.h"
#include "ui/input/kb_layout_type_chooser.h"
#include "ui/plugins/plugin_item.h"
#include "ui/theme.h"
#include "ui/dialogs/msgbox.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/widgets/popup_menu.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QWidgetAction>

namespace {

const QColor kRed(0xFF, 0x44, 0x44);
const QColor kRedHover(0xD0, 0x20, 0x20);

// The custom-size row: the radio with its text, the width field, " x ", the height field.
QAction* customResolutionRow(ToolbarMenu& menu, const TRadioMenu& entry, QPointer<ResolutionsMenuModel> model) {
    // The row is the default widget of a QWidgetAction owned by the menu. The fields write
    // straight into `model`, which is held through a QPointer because each opening of the display
    // menu replaces it.
    auto* action = new QWidgetAction(&menu);
    auto* row = new QWidget(&menu);
    row->setObjectName(QStringLiteral("resolutionCustomRow"));
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(8, 2, 12, 2);
    lay->setSpacing(0);
    auto* radio = new QRadioButton(entry.label + QLatin1Char(' '), row);
    radio->setObjectName(QStringLiteral("resolutionCustomRadio"));
    radio->setChecked(entry.selected());
    radio->setEnabled(entry.enabled());
    lay->addWidget(radio);
    // Each field takes at most kCustomFieldMaxDigits characters, and its validator accepts zero to
    // four digits, so an empty field is allowed.
    auto field = [&](QString text, const char* name) {
        auto* edit = new QLineEdit(text, row);
        edit->setObjectName(QLatin1String(name));
        edit->setFixedWidth(42);
        edit->setFrame(false);
        edit->setMaxLength(ResolutionsMenuModel::kCustomFieldMaxDigits);
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), edit));
        edit->setAlignment(Qt::AlignCenter);
        return edit;
    };
    auto* width = field(model ? model->customWidth : QString(), "resolutionCustomWidth");
    auto* height = field(model ? model->customHeight : QString(), "resolutionCustomHeight");
    // Typed text passes through filterCustomField before it reaches the model; the field itself
    // keeps the text as typed.
    QObject::connect(width, &QLineEdit::textChanged, row, [model](const QString& t) {
        if (model) model->customWidth = ResolutionsMenuModel::filterCustomField(t);
    });
    QObject::connect(height, &QLineEdit::textChanged, row, [model](const QString& t) {
        if (model) model->customHeight = ResolutionsMenuModel::filterCustomField(t);
    });
    lay->addWidget(width);
    lay->addWidget(new QLabel(QStringLiteral(" x "), row));
    lay->addWidget(height);
    lay->addStretch(1);
    const QPointer<FFI> ffi = menu.ffi();
    // The click closes the menu and runs its dismiss callback before the value is applied. `menu`
    // is captured by reference; the connection's context `row` is a child of the menu, so the menu
    // outlives the lambda.
    QObject::connect(radio, &QRadioButton::clicked, row, [&menu, ffi, entry] {
        menu.close();
        _menuDismissCallback(ffi);
        entry.change(entry.value);
    });
    action->setDefaultWidget(row);
    return action;
}

}  // namespace

// Each entry is inserted before `before`, in list order; for the insertAction calls made here, a
// null `before` appends.
void addToolbarMenuEntries(ToolbarMenu& menu, const ToolbarMenuEntries& entries, QAction* before, const ToolbarEntryWidgets& widgets) {
    for (const ToolbarMenuEntry& e : entries) {
        QAction* added = nullptr;
        // Only the variants checked here produce an action; a slot other than plugin_items, or
        // plugin_items without a factory, adds nothing.
        if (const auto* t = std::get_if<TTextMenu>(&e.item)) {
            added = menu.addTextEntry(*t, before);
        } else if (const auto* t = std::get_if<TToggleMenu>(&e.item)) {
            added = menu.addToggleEntry(*t, before);
        } else if (const auto* r = std::get_if<TRadioMenu>(&e.item)) {
            if (e.name == QLatin1String("resolution_custom")) {
                added = customResolutionRow(menu, *r, widgets.resolutions);
                menu.insertAction(before, added);
            } else if (e.name == QLatin1String("voice_call_device")) {
                // Device names stay on one line, cut beyond 250 pixels.
                TRadioMenu device = *r;
                device.label = QFontMetrics(menu.font()).elidedText(r->label, Qt::ElideRight, 250);
                added = menu.addRadioEntry(device, before);
            } else {
                added = menu.addRadioEntry(*r, before);
            }
        } else if (const auto* s = std::get_if<TSubmenu>(&e.item)) {
            // The children list is shared, so the submenu builder can still read it after
            // `entries` is gone.
            std::shared_ptr<ToolbarMenuEntries> children = s->children;
            ToolbarMenu* sub = nullptr;
            if (e.name == QLatin1String("resolution")) {
                // Built again when it opens: the local display's size may have arrived by then.
                QPointer<ResolutionsMenuModel> model = widgets.resolutions;
                // With the model gone, or with no entry from menuEntry, the submenu stays empty;
                // std::get requires the fresh entry to be a submenu.
                sub = menu.addSubmenuEntry(s->label, [model, widgets](ToolbarMenu& m) {
                    if (!model) return;
                    if (const auto fresh = model->menuEntry())
                        addToolbarMenuEntries(m, *std::get<TSubmenu>(fresh->item).children, nullptr, widgets);
                }, before);
            } else {
                sub = menu.addSubmenuEntry(s->label, [children, widgets](ToolbarMenu& m) {
                    addToolbarMenuEntries(m, *children, nullptr, widgets);
                }, before);
            }
            if (sub) sub->setObjectName(QStringLiteral("toolbarSubmenu_") + e.name);
            // A submenu counts as added through its menuAction, which then takes the entry's name.
            added = sub ? sub->menuAction() : nullptr;
        } else if (const auto* slot = std::get_if<TSlot>(&e.item)) {
            if (slot->slot == QLatin1String("plugin_items") && widgets.pluginItems) {
                auto* action = new QWidgetAction(&menu);
                action->setDefaultWidget(widgets.pluginItems(&menu));
                menu.insertAction(before, action);
                added = action;
            }
        }
        // Names set by the builders win; the entry's name is used only for an action that has
        // none.
        if (added && !e.name.isEmpty() && added->objectName().isEmpty()) added->setObjectName(e.name);
    }
}

namespace {

// Fills a menu from an asynchronous entry list once it is there, unless the menu opened again.
QCoro::Task<> fillWhenReady(QPointer<ToolbarMenu> menu, int generation, QPointer<QAction> slot, QCoro::Task<ToolbarMenuEntries> task,
                            ToolbarEntryWidgets widgets) {
    // A failed list is logged, and the placeholder stays as it is.
    ToolbarMenuEntries entries;
    try {
        entries = co_await std::move(task);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to build the menu: ") + currentExceptionText();
        co_return;
    }
    // The generation ties the list to one opening: if the menu opened again before the list
    // arrived, its generation differs and the old list is dropped. A deleted menu or placeholder
    // action also stops the fill.
    if (!menu || !slot || menu->generation() != generation) co_return;
    addToolbarMenuEntries(*menu, entries, slot, widgets);
    refitOpenMenu(menu);
}

void fillLater(ToolbarMenu& menu, QCoro::Task<ToolbarMenuEntries> task, ToolbarEntryWidgets widgets = {}) {
    // The placeholder is added now, so entries that arrive later land where this call stood in the
    // menu's order.
    QAction* slot = menu.addSlot();
    spawn(fillWhenReady(&menu, menu.generation(), slot, std::move(task), std::move(widgets)), QStringLiteral("build a toolbar menu"));
}

IconMenuButton* redButton(const QString& svg, const QString& tooltip, std::function<void()> onPressed) {
    return new IconMenuButton(svg, tooltip, kRed, kRedHover, std::move(onPressed));
}

}  // namespace

ToolbarMenuSlot mobileActionMenuSlot(FFI* ffiRaw) {
    QPointer<FFI> ffi(ffiRaw);
    ToolbarMenuSlot slot;
    slot.key = QStringLiteral("mobile_actions");
    // The button appears only while mobileActionsButtonShown holds; a change of `pi.isSet` makes
    // the toolbar ask again.
    slot.visible = [ffi] { return ffi && mobileActionsButtonShown(*ffi); };
    if (ffi) slot.watch << &ffi->ffiModel->pi.isSet;
    slot.make = [](RemoteToolbar& bar) -> QWidget* {
        QPointer<FFI> ffi = bar.ffi();
        if (!ffi) return nullptr;
        OverlayDialogManager& dialogs = dialogsOf(*ffi);
        auto colors = [](bool on) {
            return on ? std::pair{QColor::fromRgba(ToolbarTheme::kActiveColor), QColor::fromRgba(ToolbarTheme::kActiveHoverColor)}
                      : std::pair{QColor::fromRgba(ToolbarTheme::kInactiveColor), QColor::fromRgba(ToolbarTheme::kInactiveHoverColor)};
        };
        // The colours show whether the overlay is visible when the button is built, and follow
        // later changes through the connection below; a click flips the overlay.
        const auto [c, h] = colors(dialogs.mobileActionsOverlayVisible()());
        auto* button = new IconMenuButton(QStringLiteral(":/assets/actions_mobile.svg"), QStringLiteral("Mobile Actions"), c, h, [ffi] {
            if (!ffi) return;
            OverlayDialogManager& d = dialogsOf(*ffi);
            d.setMobileActionsOverlayVisible(!d.mobileActionsOverlayVisible()());
        });
        // The connection's context is the button, so the connection ends together with it.
        QPointer<IconMenuButton> guard(button);
        QObject::connect(&dialogs.mobileActionsOverlayVisible(), &ObservableBase::changed, button, [guard, ffi, colors] {
            if (!guard || !ffi) return;
            const auto [c2, h2] = colors(dialogsOf(*ffi).mobileActionsOverlayVisible()());
            guard->setColors(c2, h2);
        });
        return button;
    };
    return slot;
}

ToolbarMenuSlot monitorMenuSlot(const QString& peerId, FFI* ffiRaw) {
    QPointer<FFI> ffi(ffiRaw);
    ToolbarMenuSlot slot;
    slot.key = QStringLiteral("monitor");
    // The button shows only with more than one display and an empty privacy-mode value; a missing
    // privacy state counts as empty. Example: two displays and no privacy state show it, while one
    // display hides it whatever the privacy state.
    slot.visible = [ffi, peerId] {
        if (!ffi) return false;
        const auto* privacy = PrivacyModeState::find(ffi->context().registry(), peerId);
        return (!privacy || privacy->value().isEmpty()) && ffi->ffiModel->pi.displays.size() > 1;
    };
    if (ffi) {
        slot.watch << &ffi->ffiModel->pi.displaysCount << &ffi->ffiModel->pi.isSet;
        // The privacy state joins the watch list only if it already exists when the slot is made.
        if (auto* privacy = PrivacyModeState::find(ffi->context().registry(), peerId)) slot.watch << privacy;
    }
    slot.make = [](RemoteToolbar& bar) -> QWidget* { return makeMonitorMenu(bar.peerId(), bar.ffi()); };
    return slot;
}

ToolbarMenuSlot sessionControlMenuSlot(ToolbarDialogsRef dialogs) {
    ToolbarMenuSlot slot;
    slot.key = QStringLiteral("control");
    // The builder fills the menu it is given from buildControlMenu; once the FFI is gone it leaves
    // the menu empty.
    slot.make = [dialogs](RemoteToolbar& bar) -> QWidget* {
        const QString peerId = bar.peerId();
        QPointer<FFI> ffi = bar.ffi();
        return new IconSubmenuButton(QStringLiteral(":/assets/actions.svg"), QStringLiteral("Control Actions"), bar.ffi(),
                                     [dialogs, peerId, ffi](ToolbarMenu& menu) {
                                         if (ffi) addToolbarMenuEntries(menu, buildControlMenu(dialogs, peerId, *ffi), nullptr);
                                     });
    };
    return slot;
}

ToolbarMenuSlot sessionDisplayMenuSlot(ToolbarDialogsRef dialogs) {
    ToolbarMenuSlot slot;
    slot.key = QStringLiteral("display");
    slot.make = [dialogs](RemoteToolbar& bar) -> QWidget* {
        const QString peerId = bar.peerId();
        QPointer<FFI> ffi = bar.ffi();
        QPointer<RemoteToolbar> toolbar(&bar);
        // The window adjuster lives as long as the menu; the resolution submenu's state as long
        // as one opening.
        auto* adjustor = new ScreenAdjustor(ffi, [toolbar] {
            if (toolbar) toolbar->_setFullscreen(false);
        });
        // The ScreenAdjustor calls back to leave full screen through the toolbar, if the toolbar
        // still exists. `resolutions` is shared by every call of `build`, so each opening deletes
        // the previous resolution model before it makes a new one.
        auto resolutions = std::make_shared<QPointer<ResolutionsMenuModel>>();
        WindowContext* ctx = &bar.context();
        QPointer<ScreenAdjustor> adjustorRef(adjustor);
        auto build = [dialogs, peerId, ffi, adjustorRef, resolutions, ctx](ToolbarMenu& menu) {
            if (!ffi) return;
            if (*resolutions) (*resolutions)->deleteLater();
            // The model is a child of the menu, so it is deleted with the menu if no later opening
            // deletes it first.
            auto* model = new ResolutionsMenuModel(peerId, ffi, adjustorRef, &menu);
            *resolutions = model;
            // The local resolution loads one event-loop turn after the build; because the model is
            // the context, the load is skipped if the model is deleted first.
            QTimer::singleShot(0, model, [model] { model->loadLocalResolution(); });
            ToolbarEntryWidgets widgets;
            widgets.resolutions = model;
            // Without the FFI the plugin slot gets an empty widget, so the entry still has a
            // widget to show.
            widgets.pluginItems = [ctx, peerId, ffi](QWidget*) -> QWidget* {
                return ffi ? LocationItem::createLocationItem(*ctx, peerId, ffi) : new QWidget();
            };
            fillLater(menu, buildDisplayMenu(DisplayMenuArgs{peerId, ffi, adjustorRef, model, dialogs}), widgets);
        };
        auto* button = new IconSubmenuButton(QStringLiteral(":/assets/display.svg"), QStringLiteral("Display Settings"), ffi, build);
        // Re-parented to the button, the adjustor is deleted with it; the menu builders reach it
        // only through a QPointer.
        adjustor->setParent(button);
        // Every build of the menu button refreshes the screen record.
        spawn(adjustor->updateScreen(), QStringLiteral("read the screen of the main window"));
        return button;
    };
    return slot;
}

ToolbarMenuSlot sessionKeyboardMenuSlot() {
    ToolbarMenuSlot slot;
    slot.key = QStringLiteral("keyboard");
    slot.make = [](RemoteToolbar& bar) -> QWidget* {
        const QString peerId = bar.peerId();
        QPointer<FFI> ffi = bar.ffi();
        // Without an FFI there is no button, and the slot adds nothing.
        if (!ffi) return nullptr;
        WindowContext* ctx = &bar.context();
        auto* button = new IconSubmenuButton(QStringLiteral(":/assets/keyboard.svg"), QStringLiteral("Keyboard Settings"), ffi,
                                             [ffi, peerId, ctx](ToolbarMenu& menu) {
                                                 if (!ffi) return;
                                                 KeyboardMenuHooks hooks;
                                                 // The layout chooser runs asynchronously and only
                                                 // while the FFI still exists.
                                                 hooks.showLayoutChooser = [ffi, ctx](const QString& platform) {
                                                     if (ffi) spawn(showKBLayoutTypeChooser(*ctx, platform, dialogsOf(*ffi)),
                                                                    QStringLiteral("choose the keyboard type"));
                                                 };
                                                 fillLater(menu, buildKeyboardMenu(ffi, peerId, hooks));
                                             },
                                             bar.barRow());
        // Shown only while the keyboard permission is granted (made in the bar's row: shown
        // without a parent it would open as a window of its own).
        QPointer<IconSubmenuButton> guard(button);
        auto follow = [guard, ffi] {
            if (guard && ffi) guard->setVisible(keyboardMenuShown(*ffi));
        };
        // Every change of the FFI model checks the permission again; the connection ends with the
        // button.
        QObject::connect(ffi->ffiModel.get(), &FfiModel::changed, button, follow);
        // Visibility is set before the toolbar adds the button, so rebuildSlots sees an explicit
        // hide and keeps the button hidden.
        button->setVisible(keyboardMenuShown(*ffi));
        return button;
    };
    return slot;
}

ToolbarMenuSlot chatMenuSlot() {
    ToolbarMenuSlot slot;
    slot.key = QStringLiteral("chat");
    slot.make = [](RemoteToolbar& bar) -> QWidget* {
        QPointer<FFI> ffi = bar.ffi();
        // `where` is filled after the button exists, because the builder is passed to the button's
        // own constructor; as a shared QPointer it reads as null once the button is deleted.
        auto where = std::make_shared<QPointer<IconSubmenuButton>>();
        auto* button = new IconSubmenuButton(QStringLiteral(":/assets/chat.svg"), QStringLiteral("Chat"), ffi, [ffi, where](ToolbarMenu& m) {
            // The chat menu gets the button's top-left corner in window coordinates, or nothing
            // while the button is hidden or gone.
            auto position = [where]() -> std::optional<QPointF> {
                const QPointer<IconSubmenuButton> b = *where;
                if (!b || !b->isVisible()) return std::nullopt;
                return QPointF(b->mapTo(b->window(), QPoint(0, 0)));
            };
            addToolbarMenuEntries(m, buildChatMenu(ffi, position), nullptr);
        });
        *where = button;
        return button;
    };
    return slot;
}

ToolbarMenuSlot voiceCallMenuSlot(FFI* ffiRaw) {
    QPointer<FFI> ffi(ffiRaw);
    ToolbarMenuSlot slot;
    slot.key = QStringLiteral("voice_call");
    // The button is hidden while the status maps to VoiceCallItem::None; a status change rebuilds
    // the bar, which can switch between the waiting button and the call menu.
    slot.visible = [ffi] { return ffi && ffi->chatModel && voiceCallItemOf(ffi->chatModel->voiceCallStatus()) != VoiceCallItem::None; };
    if (ffi && ffi->chatModel) slot.watch << &ffi->chatModel->voiceCallStatus;
    slot.make = [](RemoteToolbar& bar) -> QWidget* {
        QPointer<FFI> ffi = bar.ffi();
        if (!ffi || !ffi->chatModel) return nullptr;
        // While the call is waiting, the slot shows a red one-click button that closes the call
        // and has no menu.
        if (voiceCallItemOf(ffi->chatModel->voiceCallStatus()) == VoiceCallItem::Waiting) {
            auto* b = redButton(QStringLiteral(":/assets/call_wait.svg"), QStringLiteral("Waiting"), [ffi] {
                if (ffi) closeVoiceCall(*ffi);
            });
            // The name keeps it apart from the call-menu button, because rebuildSlots names only
            // widgets that have no name yet.
            b->setObjectName(QStringLiteral("toolbarMenu_voice_call_waiting"));
            return b;
        }
        return new IconSubmenuButton(QStringLiteral(":/assets/voice_call.svg"), QStringLiteral("Voice call"), ffi, [ffi](ToolbarMenu& menu) {
            fillLater(menu, buildVoiceCallMenu(ffi));
        });
    };
    return slot;
}

ToolbarMenuSlot recordMenuSlot() {
    ToolbarMenuSlot slot;
    slot.key = QStringLiteral("record");
    slot.make = [](RemoteToolbar& bar) -> QWidget* {
        QPointer<FFI> ffi = bar.ffi();
        if (!ffi) return nullptr;
        // Made in the bar's row, as it shows or hides itself at once.
        auto* button = new IconMenuButton(QStringLiteral(":/assets/rec.svg"), QString(), QColor(), QColor(), [ffi] {
            if (ffi) spawn(ffi->recordingModel->toggle(), QStringLiteral("toggle the recording"));
        }, bar.barRow());
        QPointer<IconMenuButton> guard(button);
        // The button starts with no colours or tooltip; follow sets visibility, tooltip and
        // colours at once, then again on every change of the FFI model or the recording model.
        auto follow = [guard, ffi] {
            if (!guard || !ffi) return;
            const RecordButtonState state = recordButtonOf(*ffi);
            guard->setVisible(state.shown);
            guard->setToolTip(translate(state.tooltip));
            // Red while recording, the active colour otherwise.
            if (state.recording) guard->setColors(kRed, kRedHover);
            else guard->setColors(QColor::fromRgba(ToolbarTheme::kActiveColor), QColor::fromRgba(ToolbarTheme::kActiveHoverColor));
        };
        QObject::connect(ffi->ffiModel.get(), &FfiModel::changed, button, follow);
        QObject::connect(ffi->recordingModel.get(), &RecordingModel::changed, button, follow);
        follow();
        return button;
    };
    return slot;
}

ToolbarMenuSlot closeMenuSlot() {
    ToolbarMenuSlot slot;
    slot.key = QStringLiteral("close");
    slot.make = [](RemoteToolbar& bar) -> QWidget* {
        const QString peerId = bar.peerId();
        // The context is held through a QPointer, so a click after the context is gone does
        // nothing.
        QPointer<WindowContext> ctx(&bar.context());
        return redButton(QStringLiteral(":/assets/close_white.svg"), QStringLiteral("Close"), [ctx, peerId] {
            if (ctx) closeConnection(ctx, peerId);
        });
    };
    return slot;
}

QList<ToolbarMenuSlot> sessionToolbarMenus(const QString& peerId, FFI* ffi, ToolbarDialogsRef dialogs) {
    // The order of this list is the bar's order after the pin button, with close last.
    return {mobileActionMenuSlot(ffi), monitorMenuSlot(peerId, ffi), sessionControlMenuSlot(dialogs), sessionDisplayMenuSlot(dialogs),
            sessionKeyboardMenuSlot(), chatMenuSlot(), voiceCallMenuSlot(ffi), recordMenuSlot(), closeMenuSlot()};
}
