#pragma once
// Links (app links of the product's scheme) that reach this process: the one the process was
// started with, and the ones that arrive later (handed over by a second start of the program,
// or by the system's file-open event). A second start hands over its whole command line, which
// arrives as commandLineReceived. AppLinks is the interface; QtAppLinks is the real one.

#include <QObject>
#include <QString>
#include <QStringList>

class AppLinks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The link the process was started with; empty when none.
    virtual QString initialLink() const = 0;
    // The arguments of a later start of the program, handed over to this one.
    void receiveCommandLine(const QStringList& args) { Q_EMIT commandLineReceived(args); }
Q_SIGNALS:
    void linkReceived(const QString& link);
    void commandLineReceived(const QStringList& args);
};
