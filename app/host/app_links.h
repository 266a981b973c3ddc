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

class QtAppLinks final : public AppLinks {
    Q_OBJECT
public:
    explicit QtAppLinks(QObject* parent = nullptr);
    ~QtAppLinks() override;

    QString initialLink() const override { return _initial; }
    // Takes the first argument (after the program) that is a link with a scheme of two or more
    // letters other than "file"; the schemes are checked by the link handler, not here.
    void setInitialFromArguments(const QStringList& arguments);
    // A link handed over later (for example by a second start of the program).
    void deliver(const QString& link);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString _initial;
};
