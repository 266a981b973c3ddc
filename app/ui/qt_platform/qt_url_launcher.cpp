#include "ui/qt_platform/qt_url_launcher.h"

#include "foundation/redact.h"

#include <QDebug>
#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <memory>
#include <utility>


bool QtUrlLauncher::openUrl(const QUrl& url) {
    if (!isOpenable(url)) {
        qDebug().noquote() << "Failed to open url: not an http or https address:" << redact::text(url.toString());
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool QtUrlLauncher::openUrlWatched(const QUrl& url, QObject* context, std::function<void()> failed) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Where xdg-open is installed it is the launcher Qt would start; run here, its exit is seen.
    const QString launcher = isOpenable(url) ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")) : QString();
    if (!launcher.isEmpty()) {
        // No parent: a launcher that outlives its window (or the program) is never killed.
        auto* process = new QProcess;
        process->setProgram(launcher);
        process->setArguments({url.toString(QUrl::FullyEncoded)});  // one argument, no shell
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());  // its messages repeat the address
        auto report = std::make_shared<std::function<void(const QString&)>>(
            [guard = QPointer<QObject>(context), failed = std::move(failed)](const QString& why) mutable {
                qDebug().noquote() << "Failed to open a browser: " + why;
                if (guard && failed) std::exchange(failed, nullptr)();
            });
        QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart) return;  // an exit comes with finished
            (*report)(QStringLiteral("the launcher did not start"));
            process->deleteLater();
        });
        QObject::connect(process, &QProcess::finished, process, [process, report](int code, QProcess::ExitStatus status) {
            if (status == QProcess::CrashExit) (*report)(QStringLiteral("the launcher crashed"));
            else if (code != 0) (*report)(QStringLiteral("the launcher ended with code %1").arg(code));
            process->deleteLater();
        });
        process->start();
        return true;
    }
#endif
    return openUrl(url);
}
