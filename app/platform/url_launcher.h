#pragma once
// Opening a web address in the system's browser. Only http and https addresses are opened;
// anything else is refused with a log line.

#include <QUrl>

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // True when the address was handed to the system.
    virtual bool openUrl(const QUrl& url) = 0;
    // Whether the address may be opened at all (http or https with a host).
    static bool isOpenable(const QUrl& url);
};
