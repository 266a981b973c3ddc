// The start of the program's main window on the development core next to a bare Qt window, both
// as processes of their own under X:
//   mapped      time from starting the process until its top-level window is mapped (the X
//               server's MapNotify for a window whose _NET_WM_PID is the process);
//   memory      the process's resident set (VmRSS) once its window is mapped and it has settled
//               (3 s after the map by default: the main window's first timers have run).
// The bare window is this program started with --bare-window: a QApplication and one shown
// QWidget of the main window's size, nothing else. Each round starts both, in alternating order;
// a figure is the median over the rounds with its spread (lowest to highest), and the ratio is the
// median of the rounds' ratios, with their spread, next to its goal.
//
// Uses $DISPLAY when it is set, else starts an Xvfb of its own. Build in Release (see
// docs/architecture.md) and run build-rel/bin/bench_startup [--rounds N] [--settle-ms M].
// Where the memory goes: heaptrack build-rel/bin/pallisant-remote (with KESTRINE_DEVCORE_DIR set).
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

// The main window's resident memory at most 1.5 times a bare Qt window's. The time to a mapped
// window is shown next to the bare window's, without a goal.
constexpr double kMemoryGoal = 1.5;

struct Spread {
    double median = 0, low = 0, high = 0;
};

Spread spreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

int runBareWindow(int argc, char** argv, int width, int height) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare Qt window"));
    window.resize(width, height);
    window.show();
    return app.exec();
}

// An Xvfb of our own when there is no display; gone with the object.
class OwnXvfb {
public:
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        _process.setProgram(QStringLiteral("Xvfb"));
        _process.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        _process.setStandardOutputFile(QProcess::nullDevice());
        _process.setStandardErrorFile(QProcess::nullDevice());
        _process.start();
        ::close(fds[1]);
        if (!_process.waitForStarted()) {
            ::close(fds[0]);
            return false;
        }
        std::string number;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return false;
        _display = ":" + number;
        return true;
    }
    ~OwnXvfb() {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(3000)) _process.kill();
            _process.waitForFinished();
        }
    }
    const std::string& display() const { return _display; }

private:
    QProcess _process;
    std::string _display;
};

// Watches the root window for top-level windows being mapped.
class MapWatch {
public:
    bool open() {
        int screenNumber = 0;
        _c = xcb_connect(nullptr, &screenNumber);
        if (!_c || xcb_connection_has_error(_c)) return false;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(_c));
        for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) return false;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(_c, it.data->root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(_c, xcb_intern_atom(_c, 0, sizeof name - 1, name), nullptr);
        if (!atom) return false;
        _pidAtom = atom->atom;
        free(atom);
        xcb_flush(_c);
        return true;
    }
    ~MapWatch() {
        if (_c) xcb_disconnect(_c);
    }

    struct Mapped {
        Steady::time_point at;
        int width = 0, height = 0;
    };
    // Waits until a window of `pid` is mapped.
    std::optional<Mapped> waitForWindowOf(qint64 pid, int timeoutMs) {
        const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
        while (Steady::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(_c)) {
                std::optional<Mapped> found;
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    if (!map->override_redirect && pidOf(map->window) == pid) found = Mapped{Steady::now(), 0, 0};
                    if (found) sizeOf(map->window, found->width, found->height);
                }
                free(event);
                if (found) return found;
            }
            if (xcb_connection_has_error(_c)) return std::nullopt;
            pollfd p{xcb_get_file_descriptor(_c), POLLIN, 0};
            poll(&p, 1, 20);
        }
        return std::nullopt;
    }

private:
    qint64 pidOf(xcb_window_t window) {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(_c, xcb_get_property(_c, 0, window, _pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        qint64 pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        free(reply);
        return pid;
    }
    void sizeOf(xcb_window_t window, int& width, int& height) {
        if (xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(_c, xcb_get_geometry(_c, window), nullptr)) {
            width = g->width;
            height = g->height;
            free(g);
        }
    }

    xcb_connection_t* _c = nullptr;
    xcb_atom_t _pidAtom = 0;
};

double residentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

struct Sample {
    double mappedMs = 0;
    double rssMb = 0;
    int width = 0, height = 0;
};

// Starts one process, waits for its window and for the settling time, reads its memory, ends it.
std::optional<Sample> measure(MapWatch& watch, const QString& program, const QStringList& args,
                              const QProcessEnvironment& env, int settleMs) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const auto t0 = Steady::now();
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        std::printf("failed to start %s: %s\n", qPrintable(program), qPrintable(process.errorString()));
        return std::nullopt;
    }
    const qint64 pid = process.processId();
    const auto mapped = watch.waitForWindowOf(pid, 30000);
    std::optional<Sample> sample;
    if (mapped) {
        usleep(useconds_t(settleMs) * 1000);
        sample = Sample{std::chrono::duration<double, std::milli>(mapped->at - t0).count(), residentMb(pid), mapped->width,
                        mapped->height};
    } else {
        std::printf("%s mapped no window within 30 s\n", qPrintable(program));
    }
    process.kill();
    process.waitForFinished(5000);
    return sample;
}

bool gMissed = false;

// One figure: medians with their spreads, and the median of the rounds' ratios with its spread,
// next to the goal when there is one.
void line(const char* what, const char* unit, const std::vector<double>& app, const std::vector<double>& bare,
          std::optional<double> goal) {
    std::vector<double> ratios;
    for (size_t i = 0; i < app.size(); ++i) ratios.push_back(app[i] / bare[i]);
    const Spread a = spreadOf(app), b = spreadOf(bare), r = spreadOf(ratios);
    const bool met = !goal || r.median <= *goal;
    if (!met) gMissed = true;
    char goalText[32] = "no goal";
    if (goal) std::snprintf(goalText, sizeof goalText, "goal <= %.1fx", *goal);
    std::printf("%-22s main window %6.1f %s (%.1f-%.1f)   bare Qt window %6.1f %s (%.1f-%.1f)   ratio %.2fx (rounds %.2f-%.2f, %s)%s\n",
                what, a.median, unit, a.low, a.high, b.median, unit, b.low, b.high, r.median, r.low, r.high, goalText,
                met ? "" : "   MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--bare-window") == 0) return runBareWindow(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]));
    int rounds = 7;
    int settleMs = 3000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--settle-ms") == 0) settleMs = std::max(0, std::atoi(argv[i + 1]));
    }
    QCoreApplication app(argc, argv);
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString program = binDir + QStringLiteral("/pallisant-remote");
    if (!QFile::exists(program)) {
        std::printf("%s is missing: build the target pallisant-remote (and kestrine) in this tree\n", qPrintable(program));
        return 1;
    }

    OwnXvfb xvfb;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (!xvfb.start()) {
            std::printf("no DISPLAY and Xvfb could not be started\n");
            return 1;
        }
        qputenv("DISPLAY", QByteArray::fromStdString(xvfb.display()));
    }
    MapWatch watch;
    if (!watch.open()) {
        std::printf("cannot watch the X display %s\n", qgetenv("DISPLAY").constData());
        return 1;
    }

    QTemporaryDir scratch;
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    base.remove(QStringLiteral("KESTRINE_DEVCORE_CALL_LOG"));
    int runs = 0;
    // A fresh development-core state and runtime folder for every start of the program.
    auto programEnv = [&] {
        QProcessEnvironment env = base;
        const QString run = scratch.filePath(QString::number(++runs));
        QDir().mkpath(run + QStringLiteral("/state"));
        QDir().mkpath(run + QStringLiteral("/runtime"));
        QFile::setPermissions(run + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("KESTRINE_DEVCORE_DIR"), run + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run + QStringLiteral("/runtime"));
        return env;
    };
    const QString self = QCoreApplication::applicationFilePath();

    // One start of each, not counted: the libraries come into the page cache.
    const std::optional<Sample> first = measure(watch, program, {}, programEnv(), 0);
    if (!first) return 1;
    const QStringList bareArgs{QStringLiteral("--bare-window"), QString::number(first->width), QString::number(first->height)};
    if (!measure(watch, self, bareArgs, programEnv(), 0)) return 1;
    std::printf("main window %dx%d; %d rounds, memory read %d ms after the map\n", first->width, first->height, rounds, settleMs);

    std::vector<double> appMs, bareMs, appMb, bareMb;
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            const bool bare = (k == 0) == (r % 2 == 0);
            const std::optional<Sample> s = bare ? measure(watch, self, bareArgs, programEnv(), settleMs)
                                                 : measure(watch, program, {}, programEnv(), settleMs);
            if (!s) return 1;
            (bare ? bareMs : appMs).push_back(s->mappedMs);
            (bare ? bareMb : appMb).push_back(s->rssMb);
        }
    }
    line("start to mapped window", "ms", appMs, bareMs, std::nullopt);
    line("resident memory", "MB", appMb, bareMb, kMemoryGoal);
    std::printf(gMissed ? "some goals missed\n" : "every goal met\n");
    return gMissed ? 1 : 0;
}
