/*
 * The keys whose values are secrets: passwords (also the OS password), tokens (also access
 * tokens), PINs, verification and two-factor codes, other secrets and the side-switch id.
 *
 * One list for the interface and the development core, so that the interface's logs and the
 * core's call log mask the same values. Plain C++17 without Qt, like kestrine_abi.h beside it.
 *
 * A key is compared without leading dashes ("--password") and without regard to case. It is
 * secret when
 *   - one of kSecretWords stands anywhere in it ("os-password", "access_token", "osPassword"),
 *   - it is one of kSecretKeys as a whole, separators left out ("switch_uuid", "switchUuid"), or
 *   - one of its parts is one of kSecretParts, the parts being split at '-', '_', '.', blanks
 *     and where a lower-case letter meets an upper-case one ("unlock-pin", "2fa_code",
 *     "verificationCode").
 */
#ifndef KESTRINE_SECRET_KEYS_H
#define KESTRINE_SECRET_KEYS_H

#include <string>
#include <string_view>

namespace kestrine_secrets {

inline constexpr std::string_view kSecretWords[] = {"password", "passwd", "token", "secret", "privatekey", "private_key"};
inline constexpr std::string_view kSecretKeys[] = {"switchuuid", "authorization", "bot"};
inline constexpr std::string_view kSecretParts[] = {"pin", "pwd", "code", "otp", "totp", "2fa", "tfa"};

namespace detail {
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool isLowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
inline bool isSeparator(char c) { return c == '-' || c == '_' || c == '.' || c == ' '; }
}  // namespace detail

// `key` in UTF-8.
inline bool isSecretKey(std::string_view key) {
    while (!key.empty() && key.front() == '-') key.remove_prefix(1);
    if (key.empty()) return false;
    std::string lowered;
    std::string joined;  // lowered, separators left out
    lowered.reserve(key.size());
    for (char c : key) {
        lowered += detail::lower(c);
        if (!detail::isSeparator(c)) joined += detail::lower(c);
    }
    for (std::string_view word : kSecretWords)
        if (lowered.find(word) != std::string::npos) return true;
    for (std::string_view whole : kSecretKeys)
        if (joined == whole) return true;
    std::string part;
    auto partIsSecret = [&part] {
        for (std::string_view p : kSecretParts)
            if (part == p) return true;
        return false;
    };
    for (size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        const bool boundary = i > 0 && detail::isUpper(c) && detail::isLowerOrDigit(key[i - 1]);
        if (detail::isSeparator(c) || boundary) {
            if (partIsSecret()) return true;
            part.clear();
            if (detail::isSeparator(c)) continue;
        }
        part += detail::lower(c);
    }
    return partIsSecret();
}

}  // namespace kestrine_secrets

#endif /* KESTRINE_SECRET_KEYS_H */
