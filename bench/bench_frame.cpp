// The frame path next to its floor, a memcpy of the same frame into a preallocated buffer,
// measured side by side in the same run, at 1080p and at 4K:
//   notice      one RGBA notice handled by the session bundle (size, the view of the core's
//               memory, the copy into the image, the announcement) until nextRgba returned,
//               over the fake core, in steady state;
//   paint 1:1   the frame painted at scale 1 by the remote page's painter (ImagePainter) into an
//               offscreen backing store (QImage);
//   paint fit   a new 4K frame shown fitted into a 1920 x 1050 view: shrunk (area average) from
//               the frame's bytes straight into the shown image, which is then painted 1:1;
//               also next to Qt's smooth drawImage of the same frame into the same view (the
//               scale in the painter), and the repaint of the shown image without a new frame;
//   texture     one texture notice: the frame the core wrote is shown from its own buffer;
//   page        the remote page's image widget (ImagePaint) per frame: its answer to the image
//               model's notice and its paint, rendered as a whole: the 1080p frame at scale 1 in a
//               1920 x 1080 view; the 4K frame fitted into 1920 x 1050 (adaptive), there with the
//               model's write, which shrinks the frame for the view.
// Each figure runs in rounds (5 by default), each round a run of the figure after a run of its
// floor, again and again, so that both see the same machine. A round's ratio is the median of its
// figures over the median of its floors; a line prints the medians of all runs, the median ratio
// of the rounds with their spread (lowest to highest), full-frame copies per notice and
// allocations of 1 MB or more after warm-up. The goal is met by the median ratio.
//   bench_frame [--rounds N] [--runs-per-round N] [--only TEXT]
// --only keeps the figures whose name contains TEXT (for a profiler). Build in Release (see
// docs/architecture.md).
#include "bridge/core_library.h"
#include "bridge/scripted_kestrine.h"
#include "foundation/window_context.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"
#include "models/display/canvas_model.h"
#include "models/display/frame_scale.h"
#include "models/display/image_model.h"
#include "ui/display/image_paint.h"
#include "ui/qt_platform/qt_textures.h"
#include "ui/window_context_builder.h"

#include "../tests/fakes/fakecore/fakecore.h"

#include <QDir>
#include <QEventLoop>
#include <QApplication>
#include <QLibrary>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Large allocations, counted while `gCounting` is on (glibc's allocator underneath).
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gLarge{0};
constexpr size_t kLarge = 1u << 20;
}  // namespace
extern "C" void* malloc(size_t n) {
    if (n >= kLarge && gCounting.load(std::memory_order_relaxed)) ++gLarge;
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t s) {
    if (n * s >= kLarge && gCounting.load(std::memory_order_relaxed)) ++gLarge;
    return __libc_calloc(n, s);
}
extern "C" void* realloc(void* p, size_t n) {
    if (n >= kLarge && gCounting.load(std::memory_order_relaxed)) ++gLarge;
    return __libc_realloc(p, n);
}

namespace {

using Steady = std::chrono::steady_clock;

double usSince(Steady::time_point t0) { return std::chrono::duration<double, std::micro>(Steady::now() - t0).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void await(QCoro::Task<> task) {
    if (task.isReady()) return;
    QEventLoop loop;
    auto done = [](QCoro::Task<> t, QEventLoop* l) -> QCoro::Task<> {
        co_await t;
        l->quit();
    }(std::move(task), &loop);
    if (!done.isReady()) loop.exec();
}

struct Options {
    int rounds = 5;
    int runsPerRound = 40;
    int warm = 20;
    std::string only;
    bool wants(const std::string& name) const { return only.empty() || name.find(only) != std::string::npos; }
};

// One figure measured in rounds against its floor.
struct Figure {
    std::vector<double> values, floors, ratios;
    long large = 0;  // allocations >= 1 MB in the measured runs
    double value() const { return median(values); }
    double floor() const { return median(floors); }
    double ratio() const { return median(ratios); }
    double lowest() const { return *std::min_element(ratios.begin(), ratios.end()); }
    double highest() const { return *std::max_element(ratios.begin(), ratios.end()); }
};

Figure measure(const Options& o, const std::function<void()>& run, const std::function<void()>& floorRun) {
    for (int i = 0; i < o.warm; ++i) run();
    Figure f;
    for (int r = 0; r < o.rounds; ++r) {
        std::vector<double> values, floors;
        for (int i = 0; i < o.runsPerRound; ++i) {
            auto t0 = Steady::now();
            floorRun();
            floors.push_back(usSince(t0));
            const long before = gLarge.load();
            gCounting = true;
            t0 = Steady::now();
            run();
            values.push_back(usSince(t0));
            gCounting = false;
            f.large += gLarge.load() - before;
        }
        f.ratios.push_back(median(values) / median(floors));
        f.values.insert(f.values.end(), values.begin(), values.end());
        f.floors.insert(f.floors.end(), floors.begin(), floors.end());
    }
    return f;
}

QByteArray pattern(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | quint32((x * 3) & 0xFF) << 16 | quint32((y * 5) & 0xFF) << 8 | quint32((x ^ y) & 0xFF);
    }
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
}

bool gMissed = false;

void line(const std::string& what, const Figure& f, double goal, const std::string& extra, const char* floor = "memcpy") {
    const bool met = f.ratio() <= goal;
    if (!met) gMissed = true;
    std::printf("%-32s %9.1f us  floor (%s) %9.1f us  ratio %.2fx (rounds %.2f-%.2f, goal <= %.1fx) %s   %s\n", what.c_str(),
                f.value(), floor, f.floor(), f.ratio(), f.lowest(), f.highest(), goal, met ? "met" : "MISSED", extra.c_str());
}

std::string format(const char* form, double a, double b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, form, a, b);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--rounds") o.rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--runs-per-round") o.runsPerRound = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--only") o.only = argv[i + 1];
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString libDir = QDir(QStringLiteral(PALLISANT_BENCH_LIB_DIR)).filePath(QStringLiteral("fakecore"));
    QLibrary& lib = corelib::open(libDir);
    reinterpret_cast<fakecore_quiet_fn>(lib.resolve("fakecore_quiet"))(true);
    auto setFrame = reinterpret_cast<fakecore_set_frame_fn>(lib.resolve("fakecore_set_frame"));

    WindowContext ctx;
    ctx.libraryDir = libDir;
    ctx.desktopType = DesktopType::remote;
    ctx.windowId = 1;
    buildWindowContext(ctx);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});  // the fake core lacks most exports
    await(ctx.platform().init(QStringLiteral("remote")));
    std::printf("%d rounds of %d runs per figure, each run after a run of its floor\n", o.rounds, o.runsPerRound);

    struct Size {
        const char* name;
        int w, h;
    };
    for (const Size& s : {Size{"1080p", 1920, 1080}, Size{"4K", 3840, 2160}}) {
        const QByteArray frame = pattern(s.w, s.h);
        setFrame(reinterpret_cast<const uint8_t*>(frame.constData()), uint64_t(frame.size()));
        QByteArray floorBuffer(frame.size(), Qt::Uninitialized);
        auto memcpyOnce = [&] { std::memcpy(floorBuffer.data(), frame.constData(), size_t(frame.size())); };
        const std::string size = s.name;

        // The bundle of a session showing one display of the frame's size.
        FFI ffi(ctx);
        ffi.id = QStringLiteral("123456789");
        PeerDisplay d;
        d.width = s.w;
        d.height = s.h;
        ffi.ffiModel->pi.displays.assign({d});
        ffi.ffiModel->pi.currentDisplay = 0;

        if (o.wants("notice to release " + size)) {
            const quint64 copiesBefore = ffi.imageModel->fullFrameCopies;
            const quint64 allocationsBefore = ffi.imageModel->frameAllocations;
            const Figure f = measure(o, [&] { await(ffi.onRgbaNotice(0)); }, memcpyOnce);
            const double runs = double(o.rounds) * o.runsPerRound + o.warm;
            const double copies = double(ffi.imageModel->fullFrameCopies - copiesBefore) / runs;
            line("notice to release " + size, f, 1.5,
                 format("full-frame copies/notice %.2f, frame buffers allocated %.0f, ", copies,
                        double(ffi.imageModel->frameAllocations - allocationsBefore)) +
                     "allocations >= 1 MB after warm-up " + std::to_string(f.large));
        }
        // The frame as the session's image model holds it, also when its notice is not measured.
        if (!ffi.imageModel->image()) await(ffi.onRgbaNotice(0));
        // A bundle that shows no image drops every frame: the figures would not be the frame
        // path's, so the run fails.
        if (!ffi.imageModel->image()) {
            std::printf("%s: no image was shown\n", s.name);
            return 1;
        }

        // The real page widget: the image area of a remote page rendered as a whole (its paint
        // event, the painter's scale, no scaled copy). Its bundle runs over a scripted core that
        // refuses every request, so that the first image is stored without the view-style answers
        // the fake core does not give.
        const int kViewW = 1920;
        const int kViewH = s.w == 1920 ? 1080 : 1050;  // 1080p fills its view at scale 1; 4K is fitted
        const std::string pageWhat = "page widget " + size + " in " + std::to_string(kViewW) + "x" + std::to_string(kViewH);
        if (o.wants(pageWhat)) {
            ScriptedKestrine scripted;
            WindowContext pageCtx;
            pageCtx.desktopType = DesktopType::remote;
            pageCtx.windowId = 2;
            buildWindowContext(pageCtx);
            pageCtx.setCore(&scripted);
            FFI pageFfi(pageCtx);
            pageFfi.id = QStringLiteral("123456789");
            PeerDisplay pd;
            pd.width = s.w;
            pd.height = s.h;
            pageFfi.ffiModel->pi.displays.assign({pd});
            pageFfi.ffiModel->pi.currentDisplay = 0;
            await(pageFfi.imageModel->update(decodeImageFromPixels(QByteArrayView(frame), s.w, s.h, PixelFormat::bgra8888)));
            CanvasModel& canvas = *pageFfi.canvasModel;
            canvas.size = QSizeF(kViewW, kViewH);
            canvas.scale = std::min(1.0, std::min(double(kViewW) / s.w, double(kViewH) / s.h));
            canvas.x = (kViewW - s.w * canvas.scale) / 2;
            canvas.y = (kViewH - s.h * canvas.scale) / 2;
            canvas.lastViewStyle = ViewStyle{QStringLiteral("adaptive"), double(kViewW), double(kViewH), s.w, s.h};
            ImagePaint::Params params;
            params.ffi = &pageFfi;
            ImagePaint page(params);
            page.resize(kViewW, kViewH);
            page.refresh();
            if (!pageFfi.imageModel->image()) {
                std::printf("the page has no image\n");
                return 1;
            }
            QImage backing(kViewW, kViewH, QImage::Format_RGB32);
            // Per frame: the widget's answer to the model's notice, then its paint. A fitted frame is
            // shrunk as the model takes it, so there the model's write is counted too (it replaces
            // the scaled paint); at scale 1 the write is the "notice to release" figure's.
            const bool fitted = s.w == 3840;
            const Figure f = measure(o,
                                     [&] {
                                         if (fitted) await(pageFfi.imageModel->onRgba(0, QByteArrayView(frame)));
                                         else Q_EMIT pageFfi.imageModel->changed();
                                         page.surface()->render(&backing);
                                     },
                                     memcpyOnce);
            const QSize shownSize = pageFfi.imageModel->image() ? pageFfi.imageModel->image()->size() : QSize();
            line(pageWhat, f, s.w == 3840 ? 1.3 : 1.2,
                 format("scale %.3f, ", canvas.scale) + "shown image " + std::to_string(shownSize.width()) + "x" +
                     std::to_string(shownSize.height()) + ", allocations >= 1 MB " + std::to_string(f.large));
            pageFfi.imageModel->disposeImage();
        }

        // Paint at scale 1 into the backing store, with the remote page's painter.
        const QImage& shown = *ffi.imageModel->image();
        if (o.wants("paint at scale 1 " + size)) {
            QImage backing(s.w, s.h, QImage::Format_RGB32);
            const Figure f = measure(o,
                                     [&] {
                                         QPainter p(&backing);
                                         ImagePainter{&shown, 0, 0, 1}.paint(p);
                                     },
                                     memcpyOnce);
            line("paint at scale 1 " + size, f, 1.2, "allocations >= 1 MB " + std::to_string(f.large));
        }

        if (s.w == 3840 && o.wants("paint 4K fitted into 1920x1050")) {
            // The 4K frame fitted into a 1920 x 1050 view: shrunk from the frame's bytes into the
            // shown image, then painted 1:1, as the page does with a new frame.
            QImage view(1920, 1050, QImage::Format_RGB32);
            const double scale = std::min(1920.0 / s.w, 1050.0 / s.h);
            QImage fitted(frame_scale::shownSize(QSize(s.w, s.h), scale), kFrameImageFormat);
            const double left = std::trunc((1920 - fitted.width()) / 2.0);
            auto paintFitted = [&] {
                frame_scale::writeFrame(reinterpret_cast<const uchar*>(frame.constData()), QSize(s.w, s.h), qsizetype(s.w) * 4,
                                        fitted, fitted.rect());
                QPainter p(&view);
                ImagePainter{&fitted, left, 0, 1}.paint(p);
            };
            // Qt's smooth scaling of the same frame into the same view, the scale in the painter.
            auto paintQt = [&] {
                QPainter p(&view);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.translate((1920 - s.w * scale) / 2, 0);
                p.scale(scale, scale);
                p.drawImage(QPointF(0, 0), shown);
            };
            const Figure f = measure(o, paintFitted, memcpyOnce);
            line("paint 4K fitted into 1920x1050", f, 1.3,
                 "shown image " + std::to_string(fitted.width()) + "x" + std::to_string(fitted.height()) + ", allocations >= 1 MB " +
                     std::to_string(f.large));
            const Figure qt = measure(o, paintFitted, paintQt);
            // Where memory is slow a memcpy hides the cost of computing: the shrink stays well below
            // Qt's own smooth scaling of the same frame.
            line("paint 4K fitted vs Qt drawImage", qt, 0.7, "", "Qt smooth drawImage");
            // A repaint without a new frame: the shown image copied.
            const Figure repaint = measure(o,
                                           [&] {
                                               QPainter p(&view);
                                               ImagePainter{&fitted, left, 0, 1}.paint(p);
                                           },
                                           memcpyOnce);
            line("repaint 4K fitted, no new frame", repaint, 0.5, "allocations >= 1 MB " + std::to_string(repaint.large));
        }

        // The texture path: the "core" writes a frame into the texture, the notice is handled and
        // the view takes the frame; the interface side copies nothing.
        if (o.wants("texture notice " + size)) {
            QtTexture texture([] {});
            KestrineTexture* record = texture.record();
            std::vector<double> textureNotices;
            int fromCoreBuffer = 0;
            const int runs = o.rounds * o.runsPerRound;
            for (int i = 0; i < o.warm + runs; ++i) {
                int32_t stride = 0;
                uint8_t* bits = record->begin_frame(record->owner, s.w, s.h, &stride);
                std::memcpy(bits, frame.constData(), size_t(frame.size()));  // the core's own drawing
                record->end_frame(record->owner, 1);
                const auto t0 = Steady::now();
                ffi.textureModel->setTextureType(0, false);
                const QImage shownTexture = texture.frame();
                if (i >= o.warm) {
                    textureNotices.push_back(usSince(t0));
                    if (shownTexture.constBits() == bits) ++fromCoreBuffer;
                }
            }
            std::printf("%-32s %9.1f us  bytes copied by the interface per notice: %s (%d of %d frames shown from the core-written buffer)\n",
                        ("texture notice " + size).c_str(), median(textureNotices), fromCoreBuffer == runs ? "0" : "some",
                        fromCoreBuffer, runs);
        }
        ffi.imageModel->disposeImage();
    }
    std::printf(gMissed ? "some goals missed\n" : "every goal met\n");
    return gMissed ? 1 : 0;
}
