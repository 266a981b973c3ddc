/*
 * Builds the toolbar's control, display and keyboard menus as slots. Each slot's `make` creates an
 * icon button whose callback fills a ToolbarMenu from the session's FFI, held through a weak
 * pointer so that a vanished FFI leaves the menu empty. Entries that need asynchronous work get a
 * placeholder action at once and are filled by `fillLater` when their task completes, so the
 * menu's order follows the order of the calls. `setMonitorMenuCondition` gives another slot a
 * visibility test and the two observables that test depends on.
 */
#include "ui/desktop/remote/toolbar/basic_toolbar_menus.h"

#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "models/model.h"
#include "models/plugin_ui_models.h"
#include "models/shared_states.h"
#include "ui/plugin/plugin_item.h"
#include "foundation/window_context.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// The menu, the placeholder and the generation are captured when the place is reserved. After the
// await, entries are added only if the menu and the placeholder still exist and the generation is
// unchanged, so a late result never lands in rebuilt or destroyed contents.
template <typename Entry>
QCoro::Task<> fillLater(QPointer<ToolbarMenu> menu, int generation, QPointer<QAction> slot, QCoro::Task<QList<Entry>> task, bool dividerAfter) {
    QList<Entry> entries;
    try {
        // Only a thrown std::exception is caught; it ends the fill with a debug line, leaving the
        // placeholder empty and the rest of the menu untouched.
        entries = co_await std::move(task);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Failed to build toolbar entries: ") + QString::fromUtf8(e.what());
        co_return;
    }
    if (!menu || !slot || menu->generation() != generation) co_return;
    for (const Entry& e : entries) {
        // `if constexpr` picks the adder at compile time: radio entries for TRadioMenu, toggle
        // entries for every other Entry type. Each entry is inserted at the placeholder in list
        // order.
        if constexpr (std::is_same_v<Entry, TRadioMenu>) menu->addRadioEntry(e, slot);
        else menu->addToggleEntry(e, slot);
    }
    // A divider follows only a non-empty list, so a builder that returns nothing leaves no stray
    // divider; with dividerAfter false, no divider is added at all.
    if (dividerAfter && !entries.isEmpty()) menu->addTextEntry(TTextMenu::dividerEntry(), slot);
    // A menu already on screen takes its new size.
    if (menu->isVisible()) menu->adjustSize();
}

}  // namespace

// The placeholder is added synchronously, so consecutive calls reserve places in call order even
// when their tasks finish in another order; this keeps view style, image quality and codec in that
// order in the display menu.
void addRadiosLater(ToolbarMenu& menu, QCoro::Task<QList<TRadioMenu>> entries, bool dividerAfter) {
    QAction* slot = menu.addSlot();
    spawn(fillLater<TRadioMenu>(&menu, menu.generation(), slot, std::move(entries), dividerAfter), QStringLiteral("build toolbar entries"));
}

void addTogglesLater(ToolbarMenu& menu, QCoro::Task<QList<TToggleMenu>> entries, bool dividerAfter) {
    QAction* slot = menu.addSlot();
    spawn(fillLater<TToggleMenu>(&menu, menu.generation(), slot, std::move(entries), dividerAfter), QStringLiteral("build toolbar entries"));
}

ToolbarMenuSlot controlMenuSlot(ToolbarDialogsRef dialogs) {
    ToolbarMenuSlot slot;
    slot.key = QStringLiteral("control");
    // The peer id and a weak FFI pointer are taken when the button is made; the fill callback
    // checks the pointer and adds nothing once the FFI is gone.
    slot.make = [dialogs](RemoteToolbar& bar) -> QWidget* {
        const QString peerId = bar.peerId();
        QPointer<FFI> ffi = bar.ffi();
        return new IconSubmenuButton(QStringLiteral(":/assets/actions.svg"), QStringLiteral("Control Actions"), bar.ffi(),
                                     [dialogs, peerId, ffi](ToolbarMenu& menu) {
                                         if (!ffi) return;
                                         for (const TTextMenu& e : toolbarControls(dialogs, peerId, *ffi)) menu.addTextEntry(e);
                                     });
    };
    return slot;
}

ToolbarMenuSlot keyboardMenuSlot() {
    ToolbarMenuSlot slot;
    slot.key = QStringLiteral("keyboard");
    slot.make = [](RemoteToolbar& bar) -> QWidget* {
        QPointer<FFI> ffi = bar.ffi();
        return new IconSubmenuButton(QStringLiteral(":/assets/keyboard.svg"), QStringLiteral("Keyboard Settings"), bar.ffi(),
                                     [ffi](ToolbarMenu& menu) {
                                         if (!ffi) return;
                                         for (const TToggleMenu& e : toolbarKeyboardToggles(*ffi)) menu.addToggleEntry(e);
                                     });
    };
    return slot;
}

ToolbarMenuSlot displayMenuSlot(ToolbarDialogsRef dialogs) {
    ToolbarMenuSlot slot;
    slot.key = QStringLiteral("display");
    slot.make = [dialogs](RemoteToolbar& bar) -> QWidget* {
        const QString peerId = bar.peerId();
        QPointer<FFI> ffi = bar.ffi();
        return new IconSubmenuButton(
            QStringLiteral(":/assets/display.svg"), QStringLiteral("Display Settings"), bar.ffi(), [dialogs, peerId, ffi](ToolbarMenu& menu) {
                if (!ffi) return;
                // The three radio groups are asynchronous: each takes its place now, fills later,
                // and gets a divider after it when non-empty.
                addRadiosLater(menu, toolbarViewStyle(ffi));
                addRadiosLater(menu, toolbarImageQuality(peerId, ffi, dialogs));
                addRadiosLater(menu, toolbarCodec(ffi));
                // The virtual display submenu is added only when showVirtualDisplayMenu allows it;
                // its children are read inside the submenu's own callback, not here.
                if (showVirtualDisplayMenu(*ffi)) {
                    menu.addSubmenuEntry(translate(QStringLiteral("Virtual display")), [ffi, peerId](ToolbarMenu& sub) {
                        if (!ffi) return;
                        const VirtualDisplayMenuChildren c = getVirtualDisplayMenuChildren(*ffi, peerId);
                        for (const TToggleMenu& t : c.displays) sub.addToggleEntry(t);
                        if (c.amyuni) {
                            auto* wa = new QWidgetAction(&sub);
                            auto* row = new QWidget(&sub);
                            auto* lay = new QHBoxLayout(row);
                            lay->setContentsMargins(28, 2, 12, 2);
                            auto* minus = new QToolButton(row);
                            minus->setObjectName(QStringLiteral("virtualDisplayMinus"));
                            minus->setText(QStringLiteral("-"));
                            // Each button is enabled only when its handler is set; otherwise an
                            // empty lambda is connected, so a click never calls an empty
                            // std::function.
                            minus->setEnabled(static_cast<bool>(c.amyuni->onMinus));
                            QObject::connect(minus, &QToolButton::clicked, row, c.amyuni->onMinus ? c.amyuni->onMinus : [] {});
                            auto* count = new QLabel(QString::number(c.amyuni->count), row);
                            auto* plus = new QToolButton(row);
                            plus->setObjectName(QStringLiteral("virtualDisplayPlus"));
                            plus->setText(QStringLiteral("+"));
                            plus->setEnabled(static_cast<bool>(c.amyuni->onPlus));
                            QObject::connect(plus, &QToolButton::clicked, row, c.amyuni->onPlus ? c.amyuni->onPlus : [] {});
                            lay->addWidget(minus);
                            lay->addWidget(count);
                            lay->addWidget(plus);
                            wa->setDefaultWidget(row);
                            sub.addAction(wa);
                        }
                        // The plug-out-all entry, when present, comes last, behind its own
                        // divider.
                        if (c.plugOutAll) {
                            sub.addTextEntry(TTextMenu::dividerEntry());
                            sub.addTextEntry(*c.plugOutAll);
                        }
                    });
                }
                addTogglesLater(menu, toolbarCursor(peerId, ffi));
                addTogglesLater(menu, toolbarDisplayToggle(peerId, ffi), false);
                // The peer may have no registered privacy state; then an empty string is passed as
                // the current mode.
                const Observable<QString>* privacy = PrivacyModeState::find(ffi->context().registry(), peerId);
                const QList<TToggleMenu> privacyEntries = toolbarPrivacyMode(privacy ? privacy->value() : QString(), *ffi, dialogs);
                // One privacy entry is shown inline, two or more go into a submenu, and none adds
                // nothing. The list is copied into the submenu's lambda, so it outlives this
                // callback.
                if (privacyEntries.size() == 1) {
                    menu.addToggleEntry(privacyEntries.first());
                } else if (privacyEntries.size() > 1) {
                    menu.addSubmenuEntry(translate(QStringLiteral("Privacy mode")), [privacyEntries](ToolbarMenu& sub) {
                        for (const TToggleMenu& t : privacyEntries) sub.addToggleEntry(t);
                    });
                }
                // The items plugins registered for the toolbar's display menu.
                if (PluginUiModels::of(ffi->context()).getLocationModel()) {
                    // The divider and the plugin item row appear only when a plugin location model
                    // exists.
                    menu.addTextEntry(TTextMenu::dividerEntry());
                    auto* plugins = new QWidgetAction(&menu);
                    plugins->setDefaultWidget(LocationItem::createLocationItem(ffi->context(), peerId, ffi));
                    menu.addAction(plugins);
                }
            });
    };
    return slot;
}

QList<ToolbarMenuSlot> basicToolbarMenus(ToolbarDialogsRef dialogs) {
    // The bar receives the menus in the order control, display, keyboard.
    return {controlMenuSlot(dialogs), displayMenuSlot(dialogs), keyboardMenuSlot()};
}

void setMonitorMenuCondition(ToolbarMenuSlot& slot, FFI& ffi, const QString& peerId) {
    InstanceRegistry& registry = ffi.context().registry();
    QPointer<Observable<QString>> privacy = PrivacyModeState::find(registry, peerId);
    QPointer<FFI> weak(&ffi);
    // The test holds a weak FFI pointer and a QPointer to the privacy observable. With the FFI
    // gone the menu is hidden, and a missing observable or an empty mode counts as privacy off.
    // Example: mode "" with displaysCount 2 gives shown; displaysCount 1 gives hidden.
    slot.visible = [weak, privacy] {
        if (!weak) return false;
        return (!privacy || privacy->value().isEmpty()) && weak->ffiModel->pi.displaysCount.value() > 1;
    };
    // `watch` lists exactly the two values the test reads; the privacy entry is null when no state
    // was found.
    slot.watch = {privacy.data(), &ffi.ffiModel->pi.displaysCount};
}
