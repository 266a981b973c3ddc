/*
 * Turns links handed to the program into an initial link and later linkReceived signals. It keeps
 * the first non-file URL among the arguments, and passes URL open events sent to the application
 * object on through deliver. If built before the application object exists, it reads no arguments
 * and sees no events.
 */
#include "ui/qt_platform/qt_app_links.h"

#include <QCoreApplication>
#include <QFileOpenEvent>
#include <QUrl>

namespace {
bool looksLikeLink(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    // A one-letter scheme is refused, so a drive path such as "C:/x" is not taken for a link;
    // "://" must also appear.
    return url.isValid() && scheme.size() >= 2 && scheme != QLatin1String("file") && text.contains(QLatin1String("://"));
}
}  // namespace

QtAppLinks::QtAppLinks(QObject* parent) : AppLinks(parent) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        setInitialFromArguments(app->arguments());
    }
}

QtAppLinks::~QtAppLinks() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void QtAppLinks::setInitialFromArguments(const QStringList& arguments) {
    _initial.clear();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (looksLikeLink(arguments.at(i))) {
            _initial = arguments.at(i);
            return;
        }
    }
}

void QtAppLinks::deliver(const QString& link) {
    if (link.isEmpty()) return;
    Q_EMIT linkReceived(link);
}

bool QtAppLinks::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent*>(event)->url();
        if (url.isValid() && !url.isLocalFile()) {
            deliver(url.toString());
            // Returning true consumes the event; local files fall through to other handlers.
            return true;
        }
    }
    return false;
}
