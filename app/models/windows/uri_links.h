#pragma once
// Connection requests from command lines and links, and the display form of peer ids.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

enum class UriLinkType { remoteDesktop, fileTransfer, portForward, rdp };

// What a list of request options asks for. "--connect"/"--play", "--file-transfer",
// "--port-forward" and "--rdp" choose the kind and take the peer id; "--password" and
// "--switch_uuid" take a value; "--relay" forces the relay. The last occurrence wins; an option
// that takes a value but stands last is skipped; anything else is ignored.
struct RequestOptions {
    std::optional<UriLinkType> type;
    QString id;
    std::optional<QString> password;
    std::optional<QString> switchUuid;
    bool forceRelay = false;

    bool isRequest() const { return type.has_value() && !id.isEmpty(); }
};

RequestOptions readRequestOptions(const QStringList& args);

// An option list for the log: rebuilt from what readRequestOptions reads, with the values it
// takes for "--password" and "--switch_uuid" masked, so that what is logged and what is read
// cannot disagree. Links in the list are logged as redactedLink gives them.
QStringList redactedRequestArgs(const QStringList& args);

// A link for the log: rebuilt from what the link parser reads (scheme, authority, path and the
// decoded query items; the fragment, which the parser ignores, left out), with the values of
// secret query keys masked. A text that is no link is told by its size only.
QString redactedLink(const QString& link);

// The option list a link stands for. None: the link asks for nothing. An empty list: bring the
// main window to the front. The whole authority is compared (user info and port included, the
// host in lower case); an authority that a URI cannot hold is no link. The path is used as
// written (still percent-encoded), query values are decoded.
std::optional<QStringList> urlLinkToCmdArgs(const QString& link);

// "123456789" -> "123 456 789"; a trailing "/r" or "\r" suffix is kept; non-numeric ids are
// returned unchanged, blanks included.
QString formatID(const QString& id);
// The text with every blank removed.
QString trimID(const QString& id);

// The text of a peer-id field in display form: `id()` reads it without blanks, `setId()` writes
// it formatted. A text field of the interface binds to it both ways (bindIdField).
class IDTextEditingController : public QObject {
    Q_OBJECT
public:
    explicit IDTextEditingController(QObject* parent = nullptr) : QObject(parent) {}

    QString text() const { return _text; }
    void setText(const QString& text);
    QString id() const { return trimID(text()); }
    void setId(const QString& id) { setText(formatID(id)); }

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    QString _text;
};
