/*
 * An argument list with its secret values masked, for programs that show or write arguments
 * without the interface's Qt redaction (the Windows runner's plain view). The rules are those of
 * the interface's log of argument lists (redactedRequestArgs, redact::text):
 *   - the element the argument reader takes as the value of "--password" or "--switch_uuid" is
 *     masked whatever it looks like ("--password --pin-2024": the reader's password is
 *     "--pin-2024"); any other element after a secret option is masked unless it is a secret
 *     option itself;
 *   - "--pin=1234" keeps its option and masks the value;
 *   - a link in an element is masked as the link reader reads it (link_split.h);
 *   - "key=value" pairs of secret keys inside an element are masked.
 * Plain C++17 without Qt; texts in UTF-8.
 */
#ifndef KESTRINE_SECRET_ARGS_H
#define KESTRINE_SECRET_ARGS_H

#include "link_split.h"
#include "secret_keys.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrine_secrets {

inline constexpr std::string_view kMask = "***";

inline bool isSecretOption(std::string_view arg) { return arg.substr(0, 2) == "--" && isSecretKey(arg); }

// One text with the secrets of its link and of its "key=value" pairs masked.
inline std::string maskedText(std::string text) {
    const size_t link = link_split::findLink(std::string_view(text));
    if (link != std::string_view::npos) {
        for (const link_split::Range& r : link_split::secretRanges(std::string_view(text).substr(link)))
            text.replace(link + r.start, r.size(), kMask);
    }
    auto isKeyChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    };
    auto isSeparator = [](char c) { return c == '?' || c == '&' || c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\n'; };
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t eq = text.find('=', i);
        if (eq == std::string::npos) break;
        size_t keyStart = eq;
        while (keyStart > i && isKeyChar(text[keyStart - 1])) --keyStart;
        const bool atBoundary = keyStart == 0 || isSeparator(text[keyStart - 1]);
        size_t valueEnd = eq + 1;
        while (valueEnd < text.size() && !(isSeparator(text[valueEnd]) && text[valueEnd] != '?')) ++valueEnd;
        out.append(text, i, eq + 1 - i);
        const std::string_view key(text.data() + keyStart, eq - keyStart);
        if (atBoundary && !key.empty() && valueEnd > eq + 1 && isSecretKey(key)) out += kMask;
        else out.append(text, eq + 1, valueEnd - eq - 1);
        i = valueEnd;
    }
    out.append(text, i, std::string::npos);
    return out;
}

// The argument reader's options that take the next element as their value whatever it looks
// like ("--password --pin-2024": the password is "--pin-2024").
inline bool takesAnyValue(std::string_view arg) { return arg == "--password" || arg == "--switch_uuid"; }

// Which elements the argument reader takes as secret values, read as it reads them: a kind
// option ("--connect", "--play", "--file-transfer", "--port-forward", "--rdp") takes the next
// element as the peer id, "--password" and "--switch_uuid" take the next one as their value.
inline std::vector<bool> readerSecretValues(const std::vector<std::string>& args) {
    std::vector<bool> secret(args.size(), false);
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--connect" || arg == "--play" || arg == "--file-transfer" || arg == "--port-forward" || arg == "--rdp") ++i;
        else if (takesAnyValue(arg)) secret[++i] = true;
    }
    return secret;
}

inline std::vector<std::string> maskedArgs(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    out.reserve(args.size());
    const std::vector<bool> secretValue = readerSecretValues(args);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const size_t eq = arg.find('=');
        if (secretValue[i] || (i > 0 && isSecretOption(args[i - 1]) && !isSecretOption(arg))) out.emplace_back(kMask);
        else if (eq != std::string::npos && eq > 2 && isSecretOption(std::string_view(arg).substr(0, eq)))
            out.push_back(arg.substr(0, eq + 1) + std::string(kMask));
        else out.push_back(maskedText(arg));
    }
    return out;
}

}  // namespace kestrine_secrets

#endif /* KESTRINE_SECRET_ARGS_H */
