#pragma once
// Shared pieces of the fuzz targets: a Qt application for the whole run, a reader of the
// fuzzer's bytes, and the check that aborts with a message when an invariant breaks.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Makes the QCoreApplication once (offscreen, logs off unless FUZZ_LOG is set); nothing when an
// application is there already.
void ensureApp();
// Makes a QApplication once, for the targets that build widgets (fuzz_widgets.cpp; they link the
// ui layer). Call it before anything calls ensureApp.
void ensureWidgetsApp();

// The log lines written while a capture lives (one capture at a time), for the checks that no
// secret reaches a log.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const QStringList& lines() const { return _lines; }

private:
    QStringList _lines;
};

// Routes the log through the fuzz handler (quiet unless FUZZ_LOG is set; captured while a
// LogCapture lives); ensureApp and ensureWidgetsApp call it.
void installQuietLog();

// Stops the run with the message: libFuzzer keeps the input as a crash.
[[noreturn]] void fail(const QString& message);
inline void check(bool ok, const QString& message) {
    if (!ok) fail(message);
}

// Takes bytes from the front of the input; past the end it gives zeros and empty texts.
class Input {
public:
    Input(const uint8_t* data, size_t size) : _data(data), _size(size) {}
    bool empty() const { return _pos >= _size; }
    size_t remaining() const { return _size - _pos; }
    uint8_t byte();
    uint32_t u32();
    uint64_t u64();
    double f64();
    // A text of up to maxBytes bytes (length byte first), read as UTF-8.
    QByteArray bytes(size_t maxBytes);
    QString text(size_t maxBytes) { return QString::fromUtf8(bytes(maxBytes)); }
    // Everything not yet taken.
    QByteArray rest();

private:
    const uint8_t* _data;
    size_t _size;
    size_t _pos = 0;
};

}  // namespace fuzz
