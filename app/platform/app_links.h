#pragma once
// Links (app links of the product's scheme) that reach this process: the one the process was
// started with, and the ones that arrive later (handed over by a second start of the program,
// or by the system's file-open event). A second start hands over its whole command line, which
// arrives as commandLineReceived and is carried out only once that start has its answer.
// AppLinks is the interface; QtAppLinks is the real one.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class AppLinks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The link the process was started with; empty when none.
    virtual QString initialLink() const = 0;

    // The arguments of a later start of the program, handed over to this one. The receivers of
    // commandLineReceived decide on them (refuseCommandLine, carryOutCommandLine) and change
    // nothing yet; `answer` then tells that start why the window refused them (one line for it
    // to print; empty when they were taken) and says whether the start has that answer. Only
    // then is the request carried out (the session opened, the refusal's toast shown, the window
    // brought to the front), so a start that gave up waiting is not carried out behind its back.
    void receiveCommandLine(const QStringList& args, const std::function<bool(const QString& refusal)>& answer) {
        _refusal.clear();
        _steps.clear();
        Q_EMIT commandLineReceived(args);
        const QString refusal = std::exchange(_refusal, QString());
        const QList<std::function<void()>> steps = std::exchange(_steps, {});
        if (!answer(refusal)) return;
        for (const auto& step : steps) step();
    }
    // Called by a receiver of commandLineReceived that refuses the request.
    void refuseCommandLine(const QString& why) { _refusal = why; }
    // Called by a receiver of commandLineReceived with what it does with the request.
    void carryOutCommandLine(std::function<void()> step) { _steps.append(std::move(step)); }
Q_SIGNALS:
    void linkReceived(const QString& link);
    void commandLineReceived(const QStringList& args);

private:
    QString _refusal;
    QList<std::function<void()>> _steps;
};
