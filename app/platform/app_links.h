#pragma once
// Links (app links of the product's scheme) that reach this process: the one the process was
// started with, and the ones that arrive later (handed over by a second start of the program,
// or by the system's file-open event). A second start hands over its whole command line, which
// arrives as commandLineReceived. AppLinks is the interface; QtAppLinks is the real one.

#include <QObject>
#include <QString>
#include <QStringList>
#include <utility>

class AppLinks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The link the process was started with; empty when none.
    virtual QString initialLink() const = 0;
    // The arguments of a later start of the program, handed over to this one. Returns why the
    // window refused them (one line for that start to print); empty when they were taken.
    QString receiveCommandLine(const QStringList& args) {
        _refusal.clear();
        Q_EMIT commandLineReceived(args);
        return std::exchange(_refusal, QString());
    }
    // Called by a receiver of commandLineReceived that refuses the request.
    void refuseCommandLine(const QString& why) { _refusal = why; }
Q_SIGNALS:
    void linkReceived(const QString& link);
    void commandLineReceived(const QStringList& args);

private:
    QString _refusal;
};
