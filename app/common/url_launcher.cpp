/*
 * Accepts a link only when it parses strictly as http or https with a host, and then opens it
 * through the window's launcher, or through the desktop services when there is none.
 */
#include "common/url_launcher.h"

#include "common/redact.h"
#include "common/window_context.h"

#include <QDebug>
#include <QDesktopServices>

QUrl parseWebUrl(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
    if (url.host().isEmpty()) return {};
    return url;
}

bool launchWebUrl(WindowContext* context, const QString& text) {
    const QUrl url = parseWebUrl(text);
    if (!url.isValid()) {
        // Only the first 200 characters are logged, and they are redacted.
        qDebug().noquote() << QStringLiteral("Failed to open link, not an http or https address: ") +
                                  redact::text(text.left(200));
        return false;
    }
    // A null context, or a launcher whose open is empty, falls back to QDesktopServices.
    if (context) {
        const UrlLauncher& launcher = context->get<UrlLauncher>();
        if (launcher.open) return launcher.open(url);
    }
    return QDesktopServices::openUrl(url);
}
