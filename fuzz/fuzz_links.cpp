// Links and command lines: the link reader (urlLinkToCmdArgs), the request options of an argument
// list, the window mode an argument list asks for, the display form of peer ids, and the link
// handler itself (handleUriLink) with all its roads: a link or a command line of this program, a
// link of another scheme, the bringing to the front, the receive-only refusal with its toast and
// the opening of a session; beside them the texts other windows' requests are logged with
// (methodArgsLogText) and read from (readSessionTabRequest), message texts (dialogContentSpans,
// translateText) and web addresses (parseWebUrl).
//
// Input: the first byte picks the reader; the rest is a link, arguments separated by NUL or
// newline, or a text.
//
// Checks: a link's option list reads back to the same request (kind, id, password, relay); an id
// keeps its digits when formatted; a sub-window mode always has its id; a web address is http or
// https with a host; message spans give back the text. The oracle of the logs: while a link or an
// argument list is handled, every log line is captured, and no value that the reader took as a
// secret (the password, the switch id, the value of any secret option) shows in one, nor in the
// masked forms (redactedLink, redactedRequestArgs, redact::text, methodArgsLogText), unless the
// same text is also a part of the request that is not secret; the free-text form of an argument
// list shows no piece of a secret value either (freeTextSecretPiecesOf).
#include "fuzz_support.h"

#include "bridge/scripted_kestrine.h"
#include "entry/launch_mode.h"
#include "foundation/redact.h"
#include "foundation/window_context.h"
#include "models/windows/uri_links.h"
#include "models/windows/web_link.h"
#include "ui/dialogs/msgbox.h"
#include "ui/windows/uri_link_handler.h"
#include "ui/windows/window_method_handlers.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWidget>

#include <algorithm>

namespace {

QStringList splitArgs(const QString& text) {
    static const QRegularExpression separator(QStringLiteral("[\\n\\x{0}]"));
    return text.split(separator);
}

// The window the link handler runs in: a scripted core that names the link scheme and (by the
// input) the receive-only edition or another, and a window for the refusal's toast.
struct LinkWindow {
    explicit LinkWindow(bool receiveOnly) {
        core.script(QStringLiteral("main_uri_prefix_sync"), QStringLiteral("pallisant://"));
        core.script(QStringLiteral("main_get_app_name_sync"),
                    receiveOnly ? QStringLiteral("Pallisant Remote") : QStringLiteral("Pallisant Dev"));
        ctx.setCore(&core);
        ctx.desktopType = DesktopType::main;
        ctx.attachTo(&window);
    }
    ~LinkWindow() {
        // The roads' later turns (front-bringing, opening) end here, while the window lives.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ScriptedKestrine core;
    QWidget window;
    WindowContext ctx;
};

// The argument reader's rule: a "--" argument with a secret word in it takes the next one as its value.
bool isSecretOption(const QString& a) { return a.startsWith(QLatin1String("--")) && redact::isSecretKey(a); }

// What separates the elements of the free-text form: blanks and commas.
const QRegularExpression& freeTextSeparators() {
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    return separators;
}

// Nothing but blanks and commas after the argument at i: no element follows it in any form.
bool nothingAfter(const QStringList& args, qsizetype i) {
    for (qsizetype j = i + 1; j < args.size(); ++j)
        if (!args.at(j).split(freeTextSeparators(), Qt::SkipEmptyParts).isEmpty()) return false;
    return true;
}

// The request reader's "--password" and "--switch_uuid": the element right after them is their
// value, whatever it looks like and whatever follows it.
bool takesAnyValue(const QString& a) { return a == QLatin1String("--password") || a == QLatin1String("--switch_uuid"); }

// The request reader took the argument at i for the value of the "--password" or "--switch_uuid"
// before it, wherever that stands and whatever follows: the list read up to there, with a text
// that no argument holds in place of the argument, reads that text back. An option the reader
// takes for another one's value takes none ("--connect --password --switch_uuid x": the peer id
// is "--password", and "--switch_uuid" an option of its own).
bool readerValueAt(const QStringList& args, qsizetype i) {
    if (i == 0 || !takesAnyValue(args.at(i - 1))) return false;
    qsizetype longest = 0;
    for (const QString& a : args) longest = std::max(longest, a.size());
    const QString marker(longest + 1, QLatin1Char('x'));
    const RequestOptions read = readRequestOptions(args.mid(0, i) << marker);
    return (args.at(i - 1) == QLatin1String("--password") ? read.password : read.switchUuid) == marker;
}

// The argument at i is a secret value: the reader's password or switch id ("--password
// --pin-2024 --relay": the password is "--pin-2024"), or what follows another secret option. A
// secret option after one is left as an option name when a value of its own may follow it ("--pin
// --token 1": the value after it is masked instead); with nothing after it, it can only be that
// value ("--token --pin-2024").
bool secretValueAt(const QStringList& args, qsizetype i) {
    return i > 0 && isSecretOption(args.at(i - 1)) &&
           (readerValueAt(args, i) || !isSecretOption(args.at(i)) || nothingAfter(args, i));
}

// The values the reader takes as secrets from an option list: those of --password and
// --switch_uuid in every position, and whatever follows any secret option (--pin, --token ...).
QStringList secretsOf(const QStringList& args) {
    QStringList out;
    for (qsizetype i = 1; i < args.size(); ++i)
        if (secretValueAt(args, i)) out << args.at(i);
    return out;
}

// Parts of a request that are not secret: a secret that also stands in one of them may show.
QStringList openPartsOf(const QStringList& args, const QStringList& secrets, const QString& link = QString()) {
    QStringList out{redact::kMask};
    // An argument is open unless it stands where the reader takes a secret: the same text may
    // also stand elsewhere as a plain argument, or as an option name left for its own value,
    // and there it shows.
    for (qsizetype i = 0; i < args.size(); ++i)
        if (!secrets.contains(args.at(i)) || !secretValueAt(args, i)) out << args.at(i);
    if (!link.isEmpty()) {
        out << link.section(QLatin1Char('?'), 0, 0);  // scheme, authority and path as written
        out << link.section(QLatin1Char('#'), 1);     // the fragment, which the reader leaves
        const QString query = link.section(QLatin1Char('?'), 1).section(QLatin1Char('#'), 0, 0);
        for (const auto& [key, value] : QUrlQuery(query).queryItems(QUrl::FullyDecoded)) {
            out << key;
            if (!redact::isSecretKey(key)) out << value;
        }
    }
    return out;
}

void checkNoSecretIn(const QStringList& texts, const QStringList& secrets, const QStringList& open, const QString& input) {
    for (const QString& secret : secrets) {
        if (secret.size() < 4 || secret == redact::kMask) continue;
        bool excused = false;
        for (const QString& o : open) excused = excused || o.contains(secret);
        if (excused) continue;
        for (const QString& t : texts)
            if (t.contains(secret)) fuzz::fail(QStringLiteral("a secret (%3) of \"%1\" shows in: %2").arg(input, t, secret));
    }
}

// The free-text form of an argument list (its elements joined by blanks) reads options as
// elements without blanks or commas, and cannot tell where a value ends: a value runs to the next
// option. So that form must show no piece (split at blanks and commas) of the value after a
// secret option, up to the first piece that reads as another option; a piece that reads as a
// secret option is a name, and the pieces after it are its value, unless nothing follows it: then
// it is the value. That form cannot tell which "--password" or "--switch_uuid" the reader takes
// for an option: the first piece after each one is its value, whatever it is. The value of an
// option that holds blanks or commas is out of that form's reach: its pieces are open there, as
// are those of every element that is no value and the pieces from the first one that reads as an
// option on.
struct FreeTextParts {
    QStringList secret;
    QStringList open;
};

FreeTextParts freeTextPartsOf(const QStringList& args) {
    const QRegularExpression& separators = freeTextSeparators();
    FreeTextParts out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QStringList pieces = args.at(i).split(separators, Qt::SkipEmptyParts);
        const bool lastOption = isSecretOption(args.at(i)) && !args.at(i).contains(separators) && nothingAfter(args, i);
        const bool readableValue = i > 0 && isSecretOption(args.at(i - 1)) && !args.at(i - 1).contains(separators) &&
                                   (takesAnyValue(args.at(i - 1)) || !isSecretOption(args.at(i)) || lastOption);
        if (!readableValue) {
            out.open << pieces;
            continue;
        }
        if (lastOption) {
            out.secret << pieces;
            continue;
        }
        for (qsizetype p = 0; p < pieces.size(); ++p) {
            if (p == 0 && takesAnyValue(args.at(i - 1))) {
                out.secret << pieces.at(p);
                continue;
            }
            if (isSecretOption(pieces.at(p))) {
                out.open << pieces.at(p);  // a name, shown; the pieces after it are its value
                continue;
            }
            if (p > 0 && pieces.at(p).startsWith(QLatin1String("--"))) {
                out.open << pieces.mid(p);  // read there as the next option and what follows it
                break;
            }
            out.secret << pieces.at(p);
        }
    }
    return out;
}

void checkLink(const QString& link, bool receiveOnly) {
    const std::optional<QStringList> args = urlLinkToCmdArgs(link);
    QStringList logged;
    {
        fuzz::LogCapture capture;
        LinkWindow w(receiveOnly);
        (void)handleUriLink(&w.ctx, UriLinkSource::fromUri(link));
        (void)handleUriLink(&w.ctx, UriLinkSource::fromUriString(link));
        (void)handleUriLink(&w.ctx, UriLinkSource::fromCmdArgs({link}));
        logged = capture.lines();
    }
    logged << redactedLink(link) << redact::text(link) << redactedRequestArgs({link}) << methodArgsLogText(link);
    if (!args || args->isEmpty()) return;
    const RequestOptions options = readRequestOptions(*args);
    fuzz::check(options.type.has_value(), QStringLiteral("a link's options ask for no kind: ") + link);
    fuzz::check(options.id == args->at(1), QStringLiteral("a link's id did not read back: ") + link);
    const qsizetype at = args->indexOf(QStringLiteral("--password"), 2);
    if (at >= 2 && at + 1 < args->size())
        fuzz::check(options.password == args->at(at + 1), QStringLiteral("a link's password did not read back: ") + link);
    const QStringList secrets = secretsOf(*args);
    logged << redactedRequestArgs(*args);
    checkNoSecretIn(logged, secrets, openPartsOf(*args, secrets, link), link);
}

void checkArgs(const QStringList& args, bool receiveOnly) {
    const LaunchMode mode = chooseLaunchMode(args);
    if (mode.kind == LaunchMode::Kind::MultiWindow) {
        fuzz::check(mode.windowId.has_value(), QStringLiteral("a sub-window without id"));
        fuzz::check(mode.params.value(QStringLiteral("windowId")).toInt() == *mode.windowId,
                    QStringLiteral("a sub-window's parameters lost its id"));
        (void)mode.desktopType();
        (void)mode.appType();
    }
    const QStringList masked = redactedRequestArgs(args);
    fuzz::check(masked.size() == args.size(), QStringLiteral("masking changed the argument count"));
    QStringList logged;
    {
        fuzz::LogCapture capture;
        LinkWindow w(receiveOnly);
        (void)handleUriLink(&w.ctx, UriLinkSource::fromCmdArgs(args));
        logged = capture.lines();
    }
    const QString joined = args.join(QLatin1Char(' '));
    logged << masked << methodArgsLogText(QVariant(args));
    const QStringList secrets = secretsOf(args);
    const QStringList open = openPartsOf(args, secrets);
    checkNoSecretIn(logged, secrets, open, joined);
    const FreeTextParts freeText = freeTextPartsOf(args);
    checkNoSecretIn({redact::text(joined)}, freeText.secret, open + freeText.open, joined);
}

void checkId(const QString& id) {
    const QString formatted = formatID(id);
    fuzz::check(trimID(formatted) == trimID(id), QStringLiteral("formatting changed the id: ") + id);
    IDTextEditingController field;
    field.setId(id);
    fuzz::check(field.id() == trimID(formatted), QStringLiteral("the id field changed the id: ") + id);
}

// Another window's request: logged masked, read strictly.
void checkMethodArgs(const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QVariant arg = doc.isNull() ? QVariant(text) : doc.toVariant();
    const QString logged = methodArgsLogText(arg);
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        QStringList secrets, open;
        for (auto it = o.begin(); it != o.end(); ++it) {
            open << it.key();
            if (it.value().isString()) (redact::isSecretKey(it.key()) ? secrets : open) << it.value().toString();
            else open << QString::fromUtf8(QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact));
        }
        checkNoSecretIn({logged}, secrets, open, text);
    }
    QString error;
    const std::optional<SessionTabRequest> r = readSessionTabRequest(text, &error);
    fuzz::check(r.has_value() != !error.isEmpty() || r.has_value(), QStringLiteral("a refused request without a reason"));
}

void checkTexts(const QString& text) {
    const QList<DialogContentSpan> spans = dialogContentSpans(text);
    QString joined;
    for (const DialogContentSpan& s : spans) {
        joined += s.text;
        if (s.isLink) fuzz::check(isWebUrl(s.target), QStringLiteral("a message link that is no web address: ") + s.target);
    }
    fuzz::check(joined == text, QStringLiteral("message spans do not give back the text: ") + text);
    (void)translateText(text);
    const QUrl url = parseWebUrl(text);
    if (url.isValid())
        fuzz::check((url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) && !url.host().isEmpty(),
                    QStringLiteral("a web address of another kind: ") + text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureWidgetsApp();
    if (size > 4096) return -1;
    fuzz::Input in(data, size);
    const uint8_t pick = in.byte();
    const bool receiveOnly = pick & 0x80;
    const QString text = QString::fromUtf8(in.rest());
    switch (pick % 6) {
        case 0: checkLink(text, receiveOnly); break;
        case 1: checkArgs(splitArgs(text), receiveOnly); break;
        case 2: checkId(text); break;
        case 3: checkMethodArgs(text); break;
        case 4: checkTexts(text); break;
        default:
            (void)redact::text(text);
            (void)redact::isSecretKey(text);
            checkLink(QStringLiteral("pallisant://") + text, receiveOnly);
            break;
    }
    return 0;
}
