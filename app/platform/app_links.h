#pragma once
// Links (app links of the product's scheme) that reach this process: the one the process was
// started with, and the ones that arrive later (handed over by a second start of the program,
// or by the system's file-open event). AppLinks is the interface; QtAppLinks is the real one.

#include <QObject>
#include <QString>
#include <QStringList>

class AppLinks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The link the process was started with; empty when none.
    virtual QString initialLink() const = 0;
Q_SIGNALS:
    void linkReceived(const QString& link);
};
