/*
 * Where the parts of a link lie in its text, as the link reader splits it:
 *   scheme ":" ["//" authority] path ["?" query] ["#" fragment]
 * The fragment is cut first, then the query at the first '?', then the authority (the whole of
 * it, up to the first '/'). The query's items are split at '&', each at its first '='; keys are
 * compared percent-decoded.
 *
 * The link reader (models/windows/uri_links), the redaction of free texts (redact.cpp) and the
 * Windows runner's plain view all read links through this one split, so that what is masked is
 * what the reader would take. Plain C++17 without Qt, like secret_keys.h beside it; the texts
 * are UTF-8 (char) or UTF-16 (char16_t, a QString's data).
 */
#ifndef KESTRINE_LINK_SPLIT_H
#define KESTRINE_LINK_SPLIT_H

#include "secret_keys.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace link_split {

// A half-open range [start, end) of the link text.
struct Range {
    size_t start = 0;
    size_t end = 0;
    size_t size() const { return end - start; }
};

struct Layout {
    Range scheme;                    // without the ':'
    std::optional<Range> authority;  // when the link has "//"
    Range path;
    std::optional<Range> query;      // after '?', when there is one
};

struct QueryItem {
    Range key;
    std::optional<Range> value;  // after the first '=', when there is one
};

namespace detail {
template <class C> bool isAlpha(C c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
template <class C> bool isSchemeChar(C c) {
    return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-';
}
template <class C> int hexValue(C c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}
template <class C> size_t find(std::basic_string_view<C> text, char what, size_t from, size_t end) {
    for (size_t i = from; i < end && i < text.size(); ++i)
        if (text[i] == C(what)) return i;
    return std::basic_string_view<C>::npos;
}
}  // namespace detail

// None when the text does not begin with a scheme and ':'.
template <class C>
std::optional<Layout> split(std::basic_string_view<C> link) {
    if (link.empty() || !detail::isAlpha(link[0])) return std::nullopt;
    size_t i = 1;
    while (i < link.size() && detail::isSchemeChar(link[i])) ++i;
    if (i >= link.size() || link[i] != C(':')) return std::nullopt;
    Layout out;
    out.scheme = {0, i};
    const size_t restStart = i + 1;
    const size_t npos = std::basic_string_view<C>::npos;
    size_t end = detail::find(link, '#', restStart, link.size());
    if (end == npos) end = link.size();
    const size_t q = detail::find(link, '?', restStart, end);
    if (q != npos) {
        out.query = Range{q + 1, end};
        end = q;
    }
    size_t pathStart = restStart;
    if (end >= restStart + 2 && link[restStart] == C('/') && link[restStart + 1] == C('/')) {
        const size_t authorityStart = restStart + 2;
        size_t slash = detail::find(link, '/', authorityStart, end);
        if (slash == npos) slash = end;
        out.authority = Range{authorityStart, slash};
        pathStart = slash;
    }
    out.path = {pathStart, end};
    return out;
}

// The non-empty items of the layout's query, in order.
template <class C>
std::vector<QueryItem> queryItems(std::basic_string_view<C> link, const Layout& layout) {
    std::vector<QueryItem> out;
    if (!layout.query) return out;
    const size_t end = layout.query->end;
    for (size_t start = layout.query->start; start <= end;) {
        size_t itemEnd = detail::find(link, '&', start, end);
        if (itemEnd == std::basic_string_view<C>::npos) itemEnd = end;
        if (itemEnd > start) {
            QueryItem item;
            const size_t eq = detail::find(link, '=', start, itemEnd);
            item.key = Range{start, eq == std::basic_string_view<C>::npos ? itemEnd : eq};
            if (eq != std::basic_string_view<C>::npos) item.value = Range{eq + 1, itemEnd};
            out.push_back(item);
        }
        start = itemEnd + 1;
    }
    return out;
}

// A key percent-decoded, in UTF-8.
template <class C>
std::string decodedKey(std::basic_string_view<C> key) {
    std::string out;
    for (size_t i = 0; i < key.size(); ++i) {
        const C c = key[i];
        if (c == C('%') && i + 2 < key.size() && detail::hexValue(key[i + 1]) >= 0 && detail::hexValue(key[i + 2]) >= 0) {
            out += char(detail::hexValue(key[i + 1]) * 16 + detail::hexValue(key[i + 2]));
            i += 2;
        } else if (static_cast<unsigned long>(c) < 0x80) {
            out += char(c);
        } else {
            out += '?';  // no secret key holds a character beyond ASCII
        }
    }
    return out;
}

// The password of a "user:password@host" authority, when there is one.
template <class C>
std::optional<Range> userInfoPassword(std::basic_string_view<C> link, const Layout& layout) {
    if (!layout.authority) return std::nullopt;
    size_t at = std::basic_string_view<C>::npos;
    for (size_t i = layout.authority->start; i < layout.authority->end; ++i)
        if (link[i] == C('@')) at = i;
    if (at == std::basic_string_view<C>::npos) return std::nullopt;
    const size_t colon = detail::find(link, ':', layout.authority->start, at);
    if (colon == std::basic_string_view<C>::npos) return std::nullopt;
    return Range{colon + 1, at};
}

// The non-empty secret values of a link, from the last to the first: the password of its user
// info and the values of secret query keys, each as far as the reader reads it (to the next '&'
// or '#', blanks, commas and semicolons included).
template <class C>
std::vector<Range> secretRanges(std::basic_string_view<C> link) {
    std::vector<Range> out;
    const std::optional<Layout> layout = split(link);
    if (!layout) return out;
    if (const auto password = userInfoPassword(link, *layout); password && password->size() > 0) out.push_back(*password);
    for (const QueryItem& item : queryItems(link, *layout)) {
        const std::basic_string_view<C> key = link.substr(item.key.start, item.key.size());
        if (item.value && item.value->size() > 0 && kestrine_secrets::isSecretKey(decodedKey(key))) out.push_back(*item.value);
    }
    std::sort(out.begin(), out.end(), [](const Range& a, const Range& b) { return a.start > b.start; });
    return out;
}

// Where the first link of a free text begins: a scheme followed by "://" that does not continue
// a word. npos when there is none.
template <class C>
size_t findLink(std::basic_string_view<C> text, size_t from = 0) {
    for (size_t i = from; i + 3 <= text.size(); ++i) {
        if (text[i] != C(':') || text[i + 1] != C('/') || text[i + 2] != C('/')) continue;
        size_t start = i;
        while (start > 0 && detail::isSchemeChar(text[start - 1])) --start;
        while (start < i && !detail::isAlpha(text[start])) ++start;  // a scheme begins with a letter
        if (start < i) return start;
    }
    return std::basic_string_view<C>::npos;
}

}  // namespace link_split

#endif /* KESTRINE_LINK_SPLIT_H */
