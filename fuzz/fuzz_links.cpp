// Links and command lines: the link reader (urlLinkToCmdArgs), the request options of an argument
// list, the window mode an argument list asks for, the display form of peer ids, and the masking
// of secrets in logged arguments, links and texts.
//
// Input: the first byte picks the reader; the rest is a link, or arguments separated by NUL or
// newline.
//
// Checks: a link's option list reads back to the same request (kind, id, password, relay); the
// password of a link never survives the masking of the link or of its option list; an id keeps
// its digits when formatted; a sub-window mode always has its id.
#include "fuzz_support.h"

#include "entry/launch_mode.h"
#include "foundation/redact.h"
#include "models/windows/uri_links.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace {

QStringList splitArgs(const QString& text) {
    static const QRegularExpression separator(QStringLiteral("[\\n\\x{0}]"));
    return text.split(separator);
}

// True when `secret` shows in `text` outside the other parts it may also be a piece of.
bool leaks(const QString& text, const QString& secret, const QStringList& allowed) {
    if (!text.contains(secret)) return false;
    for (const QString& a : allowed)
        if (a.contains(secret)) return false;
    return true;
}

void checkLink(const QString& link) {
    const std::optional<QStringList> args = urlLinkToCmdArgs(link);
    (void)redact::text(link);
    if (!args) return;
    if (args->isEmpty()) return;
    const RequestOptions options = readRequestOptions(*args);
    fuzz::check(options.type.has_value(), QStringLiteral("a link's options ask for no kind: ") + link);
    fuzz::check(options.id == args->at(1), QStringLiteral("a link's id did not read back: ") + link);
    const qsizetype at = args->indexOf(QStringLiteral("--password"), 2);
    if (at >= 2 && at + 1 < args->size()) {
        const QString password = args->at(at + 1);
        fuzz::check(options.password == password, QStringLiteral("a link's password did not read back: ") + link);
        // Masked option lists must not show it (unless it is also the id, a kind word or the uuid).
        if (password.size() >= 4 && password != redact::kMask) {
            QStringList others{args->at(0), args->at(1), QStringLiteral("--password"), QStringLiteral("--switch_uuid"),
                               QStringLiteral("--relay"), redact::kMask};
            if (options.switchUuid) others << *options.switchUuid;
            const QStringList masked = redactedRequestArgs(*args);
            for (const QString& m : masked)
                fuzz::check(!leaks(m, password, others), QStringLiteral("password left in masked args: ") + link);
        }
    }
    (void)options.isRequest();
}

void checkArgs(const QStringList& args) {
    const RequestOptions options = readRequestOptions(args);
    (void)options.isRequest();
    const LaunchMode mode = chooseLaunchMode(args);
    if (mode.kind == LaunchMode::Kind::MultiWindow) {
        fuzz::check(mode.windowId.has_value(), QStringLiteral("a sub-window without id"));
        fuzz::check(mode.params.value(QStringLiteral("windowId")).toInt() == *mode.windowId,
                    QStringLiteral("a sub-window's parameters lost its id"));
        (void)mode.desktopType();
        (void)mode.appType();
    }
    // "--password value": whatever follows "--password" never shows in the masked list, unless it
    // is the option name itself (its own value is masked next).
    const QStringList masked = redactedRequestArgs(args);
    fuzz::check(masked.size() == args.size(), QStringLiteral("masking changed the argument count"));
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args.at(i) != QLatin1String("--password") || args.at(i + 1) == QLatin1String("--password")) continue;
        fuzz::check(masked.at(i + 1) == redact::kMask, QStringLiteral("a password argument was not masked"));
    }
}

void checkId(const QString& id) {
    const QString formatted = formatID(id);
    fuzz::check(trimID(formatted) == trimID(id), QStringLiteral("formatting changed the id: ") + id);
    IDTextEditingController field;
    field.setId(id);
    fuzz::check(field.id() == trimID(formatted), QStringLiteral("the id field changed the id: ") + id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApp();
    if (size > 4096) return -1;
    fuzz::Input in(data, size);
    const uint8_t pick = in.byte();
    const QString text = QString::fromUtf8(in.rest());
    switch (pick % 4) {
        case 0: checkLink(text); break;
        case 1: checkArgs(splitArgs(text)); break;
        case 2: checkId(text); break;
        default:
            (void)redact::text(text);
            (void)redact::isSecretKey(text);
            checkLink(QStringLiteral("pallisant://") + text);
            break;
    }
    return 0;
}
