#pragma once
// Collects the debug lines logged while it lives (they still reach the previous handler).

#include <QStringList>
#include <QtGlobal>

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // Lines that begin with the prefix.
    QStringList linesStartingWith(const QString& prefix) const;
    void clear();

private:
    QtMessageHandler _previous;
};
