#pragma once
// Opening web links in the system browser. Only http and https addresses with a host are ever
// opened: a link from a peer, a message or a configuration text could otherwise start any
// registered scheme handler (file:, javascript:, custom protocol handlers).
//
// The opener is per window and replaceable (the host's URL opener or a test fake); without one
// the desktop services of the toolkit open the link.

#include <QString>
#include <QUrl>
#include <functional>

class WindowContext;

struct UrlLauncher {
    std::function<bool(const QUrl& url)> open;  // empty: QDesktopServices
};

// The parsed link when `text` is a well-formed http or https address with a host, else an
// invalid QUrl.
QUrl parseWebUrl(const QString& text);
inline bool isWebUrl(const QString& text) { return parseWebUrl(text).isValid(); }

// Opens `text` through the window's launcher when it is a web address; logs and returns false
// otherwise.
bool launchWebUrl(WindowContext* context, const QString& text);
