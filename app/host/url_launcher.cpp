/*
 * Opens only http or https links that have a host; any other link is refused, logged with its
 * secrets masked, and reported as false.
 */
#include "host/url_launcher.h"

#include "common/redact.h"

#include <QDebug>
#include <QDesktopServices>

bool UrlLauncher::isOpenable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool QtUrlLauncher::openUrl(const QUrl& url) {
    if (!isOpenable(url)) {
        qDebug().noquote() << "Failed to open url: not an http or https address:" << redact::text(url.toString());
        return false;
    }
    return QDesktopServices::openUrl(url);
}
