/*
 * Implements the shared fuzz helpers: a Qt message handler that records log lines while a
 * LogCapture lives, prints them only when FUZZ_LOG is set and aborts on fatal messages; a
 * once-only QCoreApplication; and a byte reader that turns the fuzzer's input into integers,
 * doubles and texts.
 */
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

namespace {
// Null when no capture lives, which is how the LogCapture constructor detects a second one.
QStringList* gCaptured = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (gCaptured) gCaptured->append(message);
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
    if (!qEnvironmentVariableIsEmpty("FUZZ_LOG")) std::fprintf(stderr, "%s\n", qPrintable(message));
}
}  // namespace

void installQuietLog() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietHandler);
}

void ensureApp() {
    if (QCoreApplication::instance()) return;
    // The static initializer runs the lambda once per process.
    static QCoreApplication* app = [] {
        installQuietLog();
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        return new QCoreApplication(argc, argv);
    }();
    (void)app;
}

LogCapture::LogCapture() {
    if (gCaptured) fail(QStringLiteral("two log captures at once"));
    gCaptured = &_lines;
}

LogCapture::~LogCapture() { gCaptured = nullptr; }

void fail(const QString& message) {
    std::fprintf(stderr, "fuzz check failed: %s\n", qPrintable(message));
    std::abort();
}

uint8_t Input::byte() { return _pos < _size ? _data[_pos++] : 0; }

uint32_t Input::u32() {
    uint32_t v = 0;
    // Big-endian: bytes 01 02 03 04 give 0x01020304; past the end zeros are shifted in.
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return v;
}

uint64_t Input::u64() { return (uint64_t(u32()) << 32) | u32(); }

double Input::f64() {
    const uint64_t bits = u64();
    double d;
    // Copies raw bits, so NaNs and infinities come out too.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

QByteArray Input::bytes(size_t maxBytes) {
    // E.g. length byte 200, maxBytes 50, 10 bytes left gives 10 bytes.
    const size_t want = std::min<size_t>(byte(), maxBytes);
    const size_t take = std::min(want, remaining());
    QByteArray out(reinterpret_cast<const char*>(_data + _pos), qsizetype(take));
    _pos += take;
    return out;
}

QByteArray Input::rest() {
    QByteArray out(reinterpret_cast<const char*>(_data + _pos), qsizetype(remaining()));
    _pos = _size;
    return out;
}

}  // namespace fuzz
