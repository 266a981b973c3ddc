/*
 * Accepts valid http or https addresses, with the scheme in any case, that name a host.
 */
#include "platform/url_launcher.h"

bool UrlLauncher::isOpenable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}
