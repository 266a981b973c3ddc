#include "ui/qt_platform/qt_url_launcher.h"

#include "foundation/redact.h"

#include <QDebug>
#include <QDesktopServices>


bool QtUrlLauncher::openUrl(const QUrl& url) {
    if (!isOpenable(url)) {
        qDebug().noquote() << "Failed to open url: not an http or https address:" << redact::text(url.toString());
        return false;
    }
    return QDesktopServices::openUrl(url);
}
