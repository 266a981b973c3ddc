#pragma once
// Opening web links from texts shown to the user (message boxes, their links). Only well-formed
// http and https addresses with a host are opened: a link from a peer, a message or a
// configuration text could otherwise start any registered scheme handler. Opening goes through
// the window host's URL launcher (the system browser, or a fake in tests).

#include <QString>
#include <QUrl>
#include <functional>

class QObject;

// The parsed link when `text` is a well-formed http or https address with a host, else an
// invalid QUrl.
QUrl parseWebUrl(const QString& text);
inline bool isWebUrl(const QString& text) { return parseWebUrl(text).isValid(); }

// Opens `text` in the browser when it is a web address; logs and returns false otherwise.
bool launchWebUrl(const QString& text);
// The same for a caller that can offer the address otherwise: `failed` runs (once, while
// `context` lives) when the launcher that took it reports afterwards that no browser opened it.
bool launchWebUrl(const QString& text, QObject* context, std::function<void()> failed);
