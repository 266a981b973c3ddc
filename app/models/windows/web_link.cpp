/*
 * Checks a text for a well-formed http or https address with a host and hands it to the window
 * host's URL launcher. Both launch overloads share the parse-and-log step, so a text that is no
 * web address is logged once and never reaches the launcher.
 */
#include "models/windows/web_link.h"

#include "foundation/redact.h"
#include "platform/url_launcher.h"
#include "platform/window_host.h"

#include <QDebug>

QUrl parseWebUrl(const QString& text) {
    // Blanks around the text are trimmed first, and StrictMode makes stray characters invalidate
    // the address instead of being corrected.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
    if (url.host().isEmpty()) return {};
    return url;
}

namespace {

QUrl webUrlOrLog(const QString& text) {
    const QUrl url = parseWebUrl(text);
    if (!url.isValid())
        qDebug().noquote() << QStringLiteral("Failed to open link, not an http or https address: ") + redact::text(text.left(200));
    return url;
}

}  // namespace

bool launchWebUrl(const QString& text) {
    const QUrl url = webUrlOrLog(text);
    return url.isValid() && WindowHost::instance().urlLauncher().openUrl(url);
}

bool launchWebUrl(const QString& text, QObject* context, std::function<void()> failed) {
    const QUrl url = webUrlOrLog(text);
    return url.isValid() && WindowHost::instance().urlLauncher().openUrlWatched(url, context, std::move(failed));
}
