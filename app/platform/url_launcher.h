#pragma once
// Opening a web address in the system's browser. Only http and https addresses are opened;
// anything else is refused with a log line.

#include <QUrl>
#include <functional>

class QObject;

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // True when the address was handed to the system.
    virtual bool openUrl(const QUrl& url) = 0;
    // As openUrl, for a caller that can offer the address otherwise: when the launcher that took
    // it reports afterwards that it could not open it (a desktop without a browser), `failed`
    // runs on the UI thread, once, while `context` lives. By default nothing reports afterwards.
    virtual bool openUrlWatched(const QUrl& url, QObject* context, std::function<void()> failed) {
        (void)context;
        (void)failed;
        return openUrl(url);
    }
    // Whether the address may be opened at all (http or https with a host).
    static bool isOpenable(const QUrl& url);
};
