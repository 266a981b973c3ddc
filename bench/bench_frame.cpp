// The frame path next to its floor, a memcpy of the same frame into a preallocated buffer,
// measured side by side in the same run, at 1080p and at 4K:
//   notice      one RGBA notice handled by the session bundle (size, the view of the core's
//               memory, the copy into the image, the announcement) until nextRgba returned,
//               over the fake core, in steady state;
//   paint 1:1   the frame painted at scale 1 into an offscreen backing store (QImage);
//   paint fit   the 4K frame painted scaled into a 1920 x 1050 view with smooth filtering (the
//               scale in the painter, never a scaled copy of the frame);
//   texture     one texture notice: the frame the core wrote is shown from its own buffer;
//   page        the remote page's image widget (ImagePaint) rendered as a whole: the 1080p frame
//               at scale 1 in a 1920 x 1080 view, the 4K frame fitted into 1920 x 1050 (adaptive).
// Each line prints medians and the ratio to the floor, full-frame copies per notice and
// allocations of 1 MB or more after warm-up. Build in Release (see docs/architecture.md).
#include "bridge/core_library.h"
#include "bridge/scripted_kestrine.h"
#include "foundation/window_context.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"
#include "models/display/canvas_model.h"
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

struct Counts {
    long large = 0;
};

template <typename F>
std::vector<double> timed(int n, F&& f, Counts* counts = nullptr) {
    std::vector<double> out;
    out.reserve(size_t(n));
    const long before = gLarge.load();
    if (counts) gCounting = true;
    for (int i = 0; i < n; ++i) {
        const auto t0 = Steady::now();
        f();
        out.push_back(usSince(t0));
    }
    gCounting = false;
    if (counts) counts->large = gLarge.load() - before;
    return out;
}

QByteArray pattern(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | quint32((x * 3) & 0xFF) << 16 | quint32((y * 5) & 0xFF) << 8 | quint32((x ^ y) & 0xFF);
    }
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
}

void line(const char* what, double value, double floor, double goal, const char* extra = "") {
    std::printf("%-34s %9.1f us   floor (memcpy) %9.1f us   ratio %.2fx (goal <= %.1fx)%s%s\n", what, value, floor,
                value / floor, goal, value / floor <= goal ? "" : "   MISSED", extra);
}

}  // namespace

int main(int argc, char** argv) {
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

    constexpr int kRounds = 200;
    constexpr int kWarm = 20;
    struct Size {
        const char* name;
        int w, h;
    };
    for (const Size& s : {Size{"1080p", 1920, 1080}, Size{"4K", 3840, 2160}}) {
        const QByteArray frame = pattern(s.w, s.h);
        setFrame(reinterpret_cast<const uint8_t*>(frame.constData()), uint64_t(frame.size()));
        QByteArray floorBuffer(frame.size(), Qt::Uninitialized);
        auto memcpyOnce = [&] { std::memcpy(floorBuffer.data(), frame.constData(), size_t(frame.size())); };

        // The bundle of a session showing one display of the frame's size.
        FFI ffi(ctx);
        ffi.id = QStringLiteral("123456789");
        PeerDisplay d;
        d.width = s.w;
        d.height = s.h;
        ffi.ffiModel->pi.displays.assign({d});
        ffi.ffiModel->pi.currentDisplay = 0;
        for (int i = 0; i < kWarm; ++i) await(ffi.onRgbaNotice(0));

        std::vector<double> floors, notices;
        Counts noticeCounts;
        const quint64 copiesBefore = ffi.imageModel->fullFrameCopies;
        gCounting = true;
        const long largeBefore = gLarge.load();
        for (int i = 0; i < kRounds; ++i) {
            // Interleaved, so both see the same machine state.
            floors.push_back(median(timed(1, memcpyOnce)));
            gCounting = true;
            const auto t0 = Steady::now();
            await(ffi.onRgbaNotice(0));
            notices.push_back(usSince(t0));
        }
        gCounting = false;
        noticeCounts.large = gLarge.load() - largeBefore;
        const double copies = double(ffi.imageModel->fullFrameCopies - copiesBefore) / kRounds;
        char extra[160];
        std::snprintf(extra, sizeof extra, "   full-frame copies/notice %.2f, allocations >= 1 MB after warm-up %ld",
                      copies, noticeCounts.large);
        char what[64];
        std::snprintf(what, sizeof what, "notice to release %s", s.name);
        line(what, median(notices), median(floors), 1.5, extra);

        // The real page widget: the image area of a remote page rendered as a whole (its paint
        // event, the painter's scale, no scaled copy). Its bundle runs over a scripted core that
        // refuses every request, so that the first image is stored without the view-style answers
        // the fake core does not give.
        {
            // 1080p fills a 1920 x 1080 view at scale 1; 4K is fitted into 1920 x 1050.
            const int kViewW = 1920;
            const int kViewH = s.w == 1920 ? 1080 : 1050;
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
            auto renderPage = [&] { page.surface()->render(&backing); };
            for (int i = 0; i < kWarm; ++i) renderPage();
            std::vector<double> pageFloors, pages;
            Counts pageCounts;
            for (int i = 0; i < kRounds; ++i) {
                pageFloors.push_back(median(timed(1, memcpyOnce)));
                Counts c;
                pages.push_back(median(timed(1, renderPage, &c)));
                pageCounts.large += c.large;
            }
            char pageWhat[64];
            char pageExtra[96];
            std::snprintf(pageWhat, sizeof pageWhat, "page widget %s in %dx%d", s.name, kViewW, kViewH);
            std::snprintf(pageExtra, sizeof pageExtra, "   scale %.3f, allocations >= 1 MB %ld", canvas.scale, pageCounts.large);
            line(pageWhat, median(pages), median(pageFloors), s.w == 3840 ? 1.6 : 1.2, pageExtra);
            pageFfi.imageModel->disposeImage();
        }

        // Paint at scale 1 into the backing store. A bundle that shows no image drops every frame:
        // the figures above would not be the frame path's, so the run fails.
        if (!ffi.imageModel->image()) {
            std::printf("%s: no image was shown\n", s.name);
            return 1;
        } else {
            const QImage& shown = *ffi.imageModel->image();
            std::printf("%s: %llu frame buffers allocated in all (the rest reused)\n", s.name,
                        (unsigned long long)ffi.imageModel->frameAllocations);
            QImage backing(s.w, s.h, QImage::Format_RGB32);
            auto paintOne = [&] {
                QPainter p(&backing);
                p.drawImage(QPointF(0, 0), shown);
            };
            for (int i = 0; i < kWarm; ++i) paintOne();
            std::vector<double> paintFloors, paints;
            Counts paintCounts;
            for (int i = 0; i < kRounds; ++i) {
                paintFloors.push_back(median(timed(1, memcpyOnce)));
                Counts c;
                paints.push_back(median(timed(1, paintOne, &c)));
                paintCounts.large += c.large;
            }
            std::snprintf(what, sizeof what, "paint at scale 1 %s", s.name);
            std::snprintf(extra, sizeof extra, "   allocations >= 1 MB %ld", paintCounts.large);
            line(what, median(paints), median(paintFloors), 1.2, extra);

            if (s.w == 3840) {
                // The 4K frame fitted into a 1920 x 1050 view, smooth.
                QImage view(1920, 1050, QImage::Format_RGB32);
                const double scale = std::min(1920.0 / s.w, 1050.0 / s.h);
                auto paintFit = [&] {
                    QPainter p(&view);
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    p.translate((1920 - s.w * scale) / 2, 0);
                    p.scale(scale, scale);
                    p.drawImage(QPointF(0, 0), shown);
                };
                for (int i = 0; i < kWarm; ++i) paintFit();
                std::vector<double> fitFloors, fits;
                Counts fitCounts;
                for (int i = 0; i < kRounds; ++i) {
                    fitFloors.push_back(median(timed(1, memcpyOnce)));
                    Counts c;
                    fits.push_back(median(timed(1, paintFit, &c)));
                    fitCounts.large += c.large;
                }
                std::snprintf(extra, sizeof extra, "   allocations >= 1 MB %ld", fitCounts.large);
                line("paint 4K fitted into 1920x1050", median(fits), median(fitFloors), 1.6, extra);
            }
        }

        // The texture path: the "core" writes a frame into the texture, the notice is handled and
        // the view takes the frame; the interface side copies nothing.
        QtTexture texture([] {});
        KestrineTexture* record = texture.record();
        std::vector<double> textureNotices;
        int fromCoreBuffer = 0;
        for (int i = 0; i < kWarm + kRounds; ++i) {
            int32_t stride = 0;
            uint8_t* bits = record->begin_frame(record->owner, s.w, s.h, &stride);
            std::memcpy(bits, frame.constData(), size_t(frame.size()));  // the core's own drawing
            record->end_frame(record->owner, 1);
            const auto t0 = Steady::now();
            ffi.textureModel->setTextureType(0, false);
            const QImage shownTexture = texture.frame();
            if (i >= kWarm) {
                textureNotices.push_back(usSince(t0));
                if (shownTexture.constBits() == bits) ++fromCoreBuffer;
            }
        }
        std::printf("%-34s %9.1f us   bytes copied by the interface per notice: %s (%d of %d frames shown from the core-written buffer)\n",
                    (std::string("texture notice ") + s.name).c_str(), median(textureNotices),
                    fromCoreBuffer == kRounds ? "0" : "some", fromCoreBuffer, kRounds);
        ffi.imageModel->disposeImage();
    }
    return 0;
}
