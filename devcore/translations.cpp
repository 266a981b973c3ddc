/*
 * Answers each interface text for a requested language from up to three sources: a JSON object of
 * configured translations, a built-in German table, and a built-in English table of keys.
 * translate tries the configured object under several spellings of the language, then the German
 * table only when the primary language is "de", and finally English, where an unknown name comes
 * back unchanged. englishText reads only the English table. Both tables are function-local
 * statics, so each is built on its first use and then shared by every later call.
 */
#include "translations.h"

#include <QHash>

namespace devcore_translations {
namespace {

// The English texts of the keys the interface asks for (snake_case and a few kebab-case keys).
const QHash<QString, QString>& english() {
    // Built once, on the first call, and read-only after that. Keys are matched exactly and are
    // case-sensitive, so a key with braces and a version inside it must be asked for character for
    // character.
    static const QHash<QString, QString> texts{
        {"accept_and_elevate_btn_tooltip", "Accept the connection and elevate UAC permissions."},
        {"agreement_tip", "By starting the installation, you accept the license agreement."},
        {"auto_disconnect_option_tip", "Automatically close incoming sessions on user inactivity"},
        {"cancel-2fa-confirm-tip", "Are you sure you want to cancel 2FA?"},
        {"cancel-bot-confirm-tip", "Are you sure you want to cancel the Telegram bot?"},
        {"clear_Wayland_screen_selection_tip",
         "After clearing the screen selection, you can choose the screen to share again."},
        {"confirm_clear_Wayland_screen_selection_tip", "Are you sure you want to clear the Wayland screen selection?"},
        {"default_proxy_tip", "The default protocol and port are Socks5 and 1080."},
        {"display_is_plugged_out_msg", "The display is plugged out, switching to the first display."},
        {"enable-2fa-desc",
         "Set up your authenticator now. You can use an authenticator app such as Authy, Microsoft or Google "
         "Authenticator on your phone or desktop.\n\nScan the QR code with your app and enter the code that your app "
         "shows to enable two-factor authentication."},
        {"enable-2fa-title", "Enable two-factor authentication"},
        {"enable-bot-desc",
         "1. Open a chat with @BotFather.\n2. Send the command \"/newbot\". You will receive a token after this "
         "step.\n3. Start a chat with your newly created bot. Send a message beginning with a forward slash "
         "(\"/\") like \"/hello\" to activate it.\n"},
        {"enable-bot-tip",
         "If you enable this feature, you can receive the 2FA code from your bot. It can also act as a "
         "connection notification."},
        {"id_change_tip",
         "Only a-z, A-Z, 0-9 and _ (underscore) characters are allowed. The first letter must be a-z or A-Z. "
         "Length between 6 and 16."},
        {"identical_file_tip", "This file is identical to the peer's one."},
        {"input_source_1_tip", "Input source 1"},
        {"input_source_2_tip", "Input source 2"},
        {"invalid_http", "must start with http:// or https://"},
        {"login_linux_tip", "You need to log in to the remote Linux account to enable an X desktop session"},
        {"length>=8", "8 characters"},
        {"logout_tip", "Are you sure you want to log out?"},
        {"no_need_privacy_mode_no_physical_displays_tip",
         "No physical displays, no need to use the privacy mode."},
        {"not_close_tcp_tip", "Don't close this window while you are using the tunnel"},
        {"os_account_desk_tip",
         "This account is used to log in to the remote operating system and enable the desktop session in "
         "headless mode"},
        {"pull_ab_failed_tip", "Failed to refresh the address book"},
        {"pull_group_failed_tip", "Failed to refresh the group"},
        {"push_ab_failed_tip", "Failed to sync the address book to the server"},
        {"relay_hint_tip",
         "A direct connection may not be possible; you can try to connect via relay. Also, if you want to use "
         "a relay on your first attempt, add the \"/r\" suffix to the ID or select the option \"Always connect "
         "via relay\" in the card of recent sessions if it exists."},
        {"remember_account_tip", "Remember this account"},
        {"request_elevation_tip", "You can also request elevation if there is someone on the remote side."},
        {"resolution_custom_tip", "Custom resolution"},
        {"resolution_fit_local_tip", "Fit local resolution"},
        {"resolution_original_tip", "Original resolution"},
        {"show_monitors_tip", "Show monitors in toolbar"},
        {"still_click_uac_tip", "Still requires the remote user to click OK on the UAC window."},
        {"swap-left-right-mouse", "Swap left-right mouse button"},
        {"texture_render_tip", "Use texture rendering to make the pictures smoother."},
        {"upgrade_kestrine_server_pro_to_{1.1.10}_tip",
         "Please upgrade the server to version 1.1.10 or newer."},
        {"verification_tip",
         "A verification code has been sent to the registered email address. Enter it to continue logging in."},
        {"verify_kestrine_password_tip", "Verify the password of the remote computer"},
        {"wait_accept_uac_tip", "Please wait for the remote user to accept the UAC dialog."},
        {"whitelist_sep", "Separated by comma, semicolon, spaces or new line"},
        {"whitelist_tip", "Only whitelisted IP addresses can access me"},
        {"wrong-2fa-code", "Can't verify the code. Check that the code and the local time settings are correct"},
    };
    // The returned reference points at the static table, so it stays valid for the rest of the
    // program.
    return texts;
}

// German: the texts a user meets first (settings, account, dialogs), so a switch is seen.
const QHash<QString, QString>& german() {
    // Keyed mostly by the English phrases themselves, plus a few snake_case keys. A name missing
    // here falls through to the English lookup in translate.
    static const QHash<QString, QString> texts{
        {"About", "Über"},
        {"Account", "Konto"},
        {"Adaptive bitrate", "Adaptive Bitrate"},
        {"Allow linux headless", "Linux ohne Bildschirm erlauben"},
        {"Audio Input Device", "Audio-Eingabegerät"},
        {"Automatically record incoming sessions", "Eingehende Sitzungen automatisch aufzeichnen"},
        {"Balanced", "Ausgewogen"},
        {"Build Date", "Erstellungsdatum"},
        {"Cancel", "Abbrechen"},
        {"Capture screen using DirectX", "Bildschirm mit DirectX aufnehmen"},
        {"Change", "Ändern"},
        {"Change ID", "ID ändern"},
        {"Check for software update on startup", "Beim Start nach Updates suchen"},
        {"Close", "Schließen"},
        {"Confirm before closing multiple tabs", "Vor dem Schließen mehrerer Tabs bestätigen"},
        {"Confirmation", "Bestätigung"},
        {"Custom", "Benutzerdefiniert"},
        {"Dark", "Dunkel"},
        {"Default", "Standard"},
        {"Default Codec", "Standard-Codec"},
        {"Default Image Quality", "Standard-Bildqualität"},
        {"Default Scroll Style", "Standard-Bildlaufstil"},
        {"Default View Style", "Standard-Anzeigestil"},
        {"Directory", "Verzeichnis"},
        {"Display", "Anzeige"},
        {"Enable hardware codec", "Hardware-Codec aktivieren"},
        {"Error", "Fehler"},
        {"Fingerprint", "Fingerabdruck"},
        {"Follow System", "System folgen"},
        {"General", "Allgemein"},
        {"Good image quality", "Gute Bildqualität"},
        {"Hardware Codec", "Hardware-Codec"},
        {"ID Server", "ID-Server"},
        {"Language", "Sprache"},
        {"Light", "Hell"},
        {"Login", "Anmelden"},
        {"Logout", "Abmelden"},
        {"Network", "Netzwerk"},
        {"OK", "OK"},
        {"Open connection in new tab", "Verbindung in neuem Tab öffnen"},
        {"Optimize reaction time", "Reaktionszeit optimieren"},
        {"Other", "Weitere"},
        {"Other Default Options", "Weitere Standardoptionen"},
        {"Password", "Passwort"},
        {"Password missed", "Passwort fehlt"},
        {"Plugin", "Plugin"},
        {"Recording", "Aufzeichnung"},
        {"Relay Server", "Relay-Server"},
        {"Remove wallpaper during incoming sessions", "Hintergrundbild bei eingehenden Sitzungen entfernen"},
        {"Security", "Sicherheit"},
        {"Service", "Dienst"},
        {"Settings", "Einstellungen"},
        {"Start", "Starten"},
        {"Stop", "Stoppen"},
        {"System Sound", "Systemton"},
        {"Theme", "Design"},
        {"Unlock Network Settings", "Netzwerkeinstellungen entsperren"},
        {"Unlock Security Settings", "Sicherheitseinstellungen entsperren"},
        {"Use texture rendering", "Textur-Rendering verwenden"},
        {"Username", "Benutzername"},
        {"Username missed", "Benutzername fehlt"},
        {"Verification code", "Bestätigungscode"},
        {"Verify", "Bestätigen"},
        {"Version", "Version"},
        {"logout_tip", "Möchten Sie sich wirklich abmelden?"},
        {"show_monitors_tip", "Bildschirme in der Symbolleiste anzeigen"},
        {"swap-left-right-mouse", "Linke und rechte Maustaste tauschen"},
        {"texture_render_tip", "Textur-Rendering macht die Bilder flüssiger."},
        {"verification_tip",
         "Ein Bestätigungscode wurde an die registrierte E-Mail-Adresse gesendet. Geben Sie ihn ein, um die "
         "Anmeldung fortzusetzen."},
    };
    // Same static lifetime as the English table, so constFind iterators from separate calls
    // compare against the same constEnd.
    return texts;
}

// "de_DE", "DE-de" -> "de-de"; its primary part "de".
QString normalized(const QString& language) { return language.toLower().replace(QLatin1Char('_'), QLatin1Char('-')); }

}  // namespace

// value() without a default gives a null QString for an unknown name, so a plain phrase such as
// "Cancel" yields an empty result here, unlike translate, which returns the phrase itself.
QString englishText(const QString& name) { return english().value(name); }

// configured is expected to map language codes to objects of name-to-text pairs, for example
// {"de": {"Cancel": "..."}}.
QString translate(const QJsonObject& configured, const QString& language, const QString& name) {
    // Lower-cases and turns '_' into '-', for example "de_DE" becomes "de-de".
    const QString full = normalized(language);
    // Text before the first '-': "zh-cn" gives "zh", and "de" stays "de". An empty language gives
    // an empty primary.
    const QString primary = full.section(QLatin1Char('-'), 0, 0);
    // The spelling as passed comes first, so a config entry written exactly as "de_DE" wins over
    // its normalized forms. When language is already normalized, the same lookup simply runs
    // again.
    for (const QString& candidate : {language, full, primary}) {
        // A missing or non-object language entry converts to an empty object, whose value() is
        // undefined, so the loop moves on without an error.
        const QJsonValue text = configured.value(candidate).toObject().value(name);
        // Only string values count. A number, null or nested object under the name is skipped and
        // the next candidate is tried.
        if (text.isString()) return text.toString();
    }
    // German is the only built-in table besides English. Because primary comes from the normalized
    // form, "DE" and "de_AT" reach it too, while every other language goes straight to English.
    if (primary == QLatin1String("de")) {
        const auto it = german().constFind(name);
        if (it != german().constEnd()) return *it;
    }
    // The second argument of value() makes an absent name return itself, so English phrases show
    // as written and an unknown key shows as the raw key.
    return english().value(name, name);
}

}  // namespace devcore_translations
