/*
 * Reads the local keyboard layout through xkbcommon and answers, for one key code, which layout it
 * was typed in, what character its base and AltGr levels give, and whether either is a dead key. A
 * keymap is built from rule names, from XKB text, from the X server's core keyboard, or from a
 * Wayland compositor's keymap fetched over a private connection. Each factory returns null on
 * failure and hands the context and keymap references to the object, whose destructor drops both.
 * keyInfo runs layoutOf, gives, level and altGrLevel against the same layout. Without xkbcommon
 * every factory returns null and the queries return nothing.
 */
#include "ui/input/xkb_keymap.h"

#include "ui/input/key_code_tables.h"

#include <QDebug>
#include <algorithm>
#include <QGuiApplication>

#ifdef PALLISANT_HAVE_XKB
#include <xkbcommon/xkbcommon.h>
#endif
#ifdef PALLISANT_HAVE_XKB_X11
#include <xkbcommon/xkbcommon-x11.h>
#endif
#ifdef PALLISANT_HAVE_WAYLAND_CLIENT
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#endif

#ifdef PALLISANT_HAVE_XKB

namespace {

// Compared with each key's base keysym in altGrLevel to find the key that acts as AltGr.
constexpr quint32 kIsoLevel3Shift = 0xfe03;

// Environment variables are ignored, so a keymap depends only on the names or text passed in.
xkb_context* newContext() { return xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES); }

// The character of a keysym: printable text, or the accent of a dead key.
XkbKeyLevel levelOfKeysym(xkb_keysym_t sym) {
    // The dead-key table is asked first, so a dead key yields its accent and is marked dead
    // instead of going through the plain Unicode conversion.
    if (const char32_t dead = KeyCodeTables::deadKeyCharacter(sym)) return {dead, true};
    const char32_t c = xkb_keysym_to_utf32(sym);
    // Control characters, DEL and keysyms with no Unicode value (0) give an empty level, so keys
    // such as Return or Escape report no character.
    if (c < 0x20 || c == 0x7F) return {};
    return {c, false};
}

#ifdef PALLISANT_HAVE_WAYLAND_CLIENT
// What a short-lived connection of our own learns from the compositor: the keymap of the first seat
// with a keyboard. The toolkit's own connection keeps its keymap to itself.
struct WaylandKeymapFetch {
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    QByteArray keymap;
    bool done = false;
};

// The compositor sends the keymap as a file descriptor to map. The text is copied up to its first
// NUL or `size` bytes, whichever comes first. The descriptor is closed and `done` is set even when
// nothing was copied, so the roundtrip loop stops either way.
void onKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto* fetch = static_cast<WaylandKeymapFetch*>(data);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            const char* text = static_cast<const char*>(map);
            fetch->keymap = QByteArray(text, qsizetype(strnlen(text, size)));
            munmap(map, size);
        }
    }
    close(fd);
    fetch->done = true;
}
// libwayland calls every slot of a listener when its event arrives, so the events this fetch
// ignores still get empty handlers.
void onEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void onLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void onKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void onModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void onRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener kKeyboardListener = {onKeymap, onEnter, onLeave, onKey, onModifiers, onRepeatInfo};

void onCapabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    auto* fetch = static_cast<WaylandKeymapFetch*>(data);
    // Only the first capabilities event that announces a keyboard binds one; later events are
    // ignored.
    if (fetch->keyboard || !(capabilities & WL_SEAT_CAPABILITY_KEYBOARD)) return;
    fetch->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(fetch->keyboard, &kKeyboardListener, fetch);
}
void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {onCapabilities, onSeatName};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* fetch = static_cast<WaylandKeymapFetch*>(data);
    // Only the first seat global is bound; any other interface or a second seat is skipped.
    if (fetch->seat || std::strcmp(interface, wl_seat_interface.name) != 0) return;
    fetch->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min<uint32_t>(version, 4)));
    wl_seat_add_listener(fetch->seat, &kSeatListener, fetch);
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

QByteArray waylandKeymapText(const QString& name) {
    const QByteArray n = name.toUtf8();
    // An empty name passes null, and libwayland then connects to the display the environment
    // names.
    wl_display* display = wl_display_connect(n.isEmpty() ? nullptr : n.constData());
    if (!display) {
        qDebug().noquote() << "Failed to read the keyboard layout: no Wayland display";
        return {};
    }
    WaylandKeymapFetch fetch;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &fetch);
    // Globals, then the seat's capabilities, then the keyboard's keymap.
    for (int i = 0; i < 4 && !fetch.done; ++i) {
        // A failing roundtrip (a lost connection) ends the wait, and whatever keymap has already
        // arrived is kept.
        if (wl_display_roundtrip(display) < 0) break;
    }
    // The proxies are destroyed before the display is disconnected. An empty result is logged and
    // then leads fromText to return null.
    if (fetch.keyboard) wl_keyboard_destroy(fetch.keyboard);
    if (fetch.seat) wl_seat_destroy(fetch.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (fetch.keymap.isEmpty()) qDebug().noquote() << "Failed to read the keyboard layout: the compositor sent no keymap";
    return fetch.keymap;
}
#endif

}  // namespace

// Takes over one reference to each object; the destructor releases both.
XkbKeymap::XkbKeymap(xkb_context* context, xkb_keymap* keymap) : _context(context), _keymap(keymap) {}

XkbKeymap::~XkbKeymap() {
    xkb_keymap_unref(_keymap);
    xkb_context_unref(_context);
}

// Rules are always "evdev", and no options are set. A layout list such as "us,ru" compiles into a
// keymap with two layouts.
std::unique_ptr<XkbKeymap> XkbKeymap::fromNames(const QString& layout, const QString& variant, const QString& model) {
    xkb_context* context = newContext();
    if (!context) return nullptr;
    const QByteArray l = layout.toUtf8(), v = variant.toUtf8(), m = model.toUtf8();
    const xkb_rule_names names{"evdev", m.constData(), l.constData(), v.constData(), nullptr};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // No object will own the context, so it is released here.
    if (!keymap) {
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<XkbKeymap>(new XkbKeymap(context, keymap));
}

std::unique_ptr<XkbKeymap> XkbKeymap::fromText(const QByteArray& text) {
    // Empty text is rejected before any context is created.
    if (text.isEmpty()) return nullptr;
    xkb_context* context = newContext();
    if (!context) return nullptr;
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(context, text.constData(), size_t(text.size()), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<XkbKeymap>(new XkbKeymap(context, keymap));
}

std::unique_ptr<XkbKeymap> XkbKeymap::ofDesktop() {
    const QString platform = QGuiApplication::platformName();
#ifdef PALLISANT_HAVE_XKB_X11
    if (platform == QLatin1String("xcb")) {
        // Uses the toolkit's own X connection; the XKB extension has to be set up on it before the
        // core keyboard can be asked for.
        auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t* connection = app ? app->connection() : nullptr;
        if (!connection || !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                                        XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
            qDebug().noquote() << "Failed to read the keyboard layout: the X server has no XKB";
            return nullptr;
        }
        const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
        xkb_context* context = newContext();
        xkb_keymap* keymap = device >= 0 && context
                                 ? xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                 : nullptr;
        // A negative device id or a failed context also ends up here. The context is released only
        // if it was created.
        if (!keymap) {
            if (context) xkb_context_unref(context);
            qDebug().noquote() << "Failed to read the keyboard layout of the X server's keyboard";
            return nullptr;
        }
        return std::unique_ptr<XkbKeymap>(new XkbKeymap(context, keymap));
    }
#endif
    // Wayland platform names are matched by prefix. Any other platform gets no keymap.
    if (platform.startsWith(QLatin1String("wayland"))) return fromWaylandSeat();
    return nullptr;
}

std::unique_ptr<XkbKeymap> XkbKeymap::fromWaylandSeat(const QString& display) {
#ifdef PALLISANT_HAVE_WAYLAND_CLIENT
    std::unique_ptr<XkbKeymap> keymap = fromText(waylandKeymapText(display));
    if (!keymap) qDebug().noquote() << "Failed to read the keyboard layout of the Wayland seat";
    return keymap;
#else
    Q_UNUSED(display);
    return nullptr;
#endif
}

quint32 XkbKeymap::layoutCount() const { return xkb_keymap_num_layouts(_keymap); }

QString XkbKeymap::layoutName(quint32 layout) const {
    const char* name = xkb_keymap_layout_get_name(_keymap, layout);
    return name ? QString::fromUtf8(name) : QString();
}

// keyInfo calls this only for keys with at least one layout, so the modulo never divides by zero.
// For example, a hint of 3 on a key with 2 layouts gives layout 1. Without a hint or keysym, or
// when no layout matches, the result is layout 0.
quint32 XkbKeymap::layoutOf(quint32 keycode, quint32 producedKeysym, std::optional<quint32> layoutHint) const {
    const quint32 layouts = xkb_keymap_num_layouts_for_key(_keymap, keycode);
    if (layoutHint) return *layoutHint % layouts;
    // Without the group of the event: the first layout in which the key gives the keysym it gave.
    if (producedKeysym != 0) {
        for (quint32 l = 0; l < layouts; ++l)
            if (gives(keycode, l, producedKeysym)) return l;
    }
    return 0;
}

// Scans every level of the key in that layout and every keysym on each level.
bool XkbKeymap::gives(quint32 keycode, quint32 layout, quint32 keysym) const {
    const quint32 levels = xkb_keymap_num_levels_for_key(_keymap, keycode, layout);
    for (quint32 level = 0; level < levels; ++level) {
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(_keymap, keycode, layout, level, &syms);
        for (int i = 0; i < count; ++i)
            if (syms[i] == keysym) return true;
    }
    return false;
}

XkbKeyLevel XkbKeymap::level(quint32 keycode, quint32 layout, quint32 level) const {
    const xkb_keysym_t* syms = nullptr;
    // Only a level holding exactly one keysym gives a character. Zero or several keysyms give an
    // empty level.
    if (xkb_keymap_key_get_syms_by_level(_keymap, keycode, layout, level, &syms) != 1) return {};
    return levelOfKeysym(syms[0]);
}

std::optional<quint32> XkbKeymap::altGrLevel(quint32 keycode, quint32 layout) const {
    // The layout's AltGr key: the key whose base keysym shifts to the third level (Right Alt on
    // most European layouts).
    std::optional<xkb_keycode_t> altGr;
    // The scan stops at the first match. Each key's layout index is wrapped by that key's own
    // layout count, so keys with fewer layouts are still checked.
    for (xkb_keycode_t k = xkb_keymap_min_keycode(_keymap); k <= xkb_keymap_max_keycode(_keymap) && !altGr; ++k) {
        const quint32 layouts = xkb_keymap_num_layouts_for_key(_keymap, k);
        if (layouts == 0) continue;
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(_keymap, k, layout % layouts, 0, &syms) == 1 && syms[0] == kIsoLevel3Shift) altGr = k;
    }
    if (!altGr) return std::nullopt;
    // The state is fresh for each call, so no real modifier or lock of the desktop affects the
    // answer.
    xkb_state* state = xkb_state_new(_keymap);
    if (!state) return std::nullopt;
    // Locks the state to the requested layout, so the AltGr press is read in that layout.
    xkb_state_update_mask(state, 0, 0, 0, 0, 0, layout);
    xkb_state_update_key(state, *altGr, XKB_KEY_DOWN);
    const quint32 result = xkb_state_key_get_level(state, keycode, layout);
    xkb_state_unref(state);
    return result;
}

std::optional<XkbKeyInfo> XkbKeymap::keyInfo(quint32 keycode, quint32 producedKeysym, std::optional<quint32> layoutHint) const {
    // A key code the keymap has no layout for gives no info at all.
    if (xkb_keymap_num_layouts_for_key(_keymap, keycode) == 0) return std::nullopt;
    XkbKeyInfo info;
    info.layout = layoutOf(keycode, producedKeysym, layoutHint);
    // A keysym of 0 means none was reported, and givesKeysym then stays false.
    info.givesKeysym = producedKeysym != 0 && gives(keycode, info.layout, producedKeysym);
    info.base = level(keycode, info.layout, 0);
    info.altGrLevel = altGrLevel(keycode, info.layout);
    // The AltGr character is read only when AltGr moves the key off its base level. At level 0 it
    // stays empty, as the header documents.
    if (info.altGrLevel && *info.altGrLevel != 0) info.altGr = level(keycode, info.layout, *info.altGrLevel);
    return info;
}

#else  // no xkbcommon: no layout to read

// Without xkbcommon the constructor is still defined, but no factory ever calls it.
XkbKeymap::XkbKeymap(xkb_context* context, xkb_keymap* keymap) : _context(context), _keymap(keymap) {}
XkbKeymap::~XkbKeymap() = default;
std::unique_ptr<XkbKeymap> XkbKeymap::fromNames(const QString&, const QString&, const QString&) { return nullptr; }
std::unique_ptr<XkbKeymap> XkbKeymap::fromText(const QByteArray&) { return nullptr; }
std::unique_ptr<XkbKeymap> XkbKeymap::ofDesktop() { return nullptr; }
std::unique_ptr<XkbKeymap> XkbKeymap::fromWaylandSeat(const QString&) { return nullptr; }
quint32 XkbKeymap::layoutCount() const { return 0; }
QString XkbKeymap::layoutName(quint32) const { return {}; }
std::optional<XkbKeyInfo> XkbKeymap::keyInfo(quint32, quint32, std::optional<quint32>) const { return std::nullopt; }

#endif
