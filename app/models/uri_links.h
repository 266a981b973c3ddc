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

// The option list a link stands for. None: the link asks for nothing. An empty list: bring the
// main window to the front. The authority is compared in lower case, the path is used as written
// (still percent-encoded), query values are decoded. The authority is split off by hand: a URL
// parser would turn a numeric authority such as 123456789 into an IPv4 address.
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
