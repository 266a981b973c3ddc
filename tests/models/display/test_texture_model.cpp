// Textures: which texture a display shows, which displays get textures, and the teardown order
// (pointer 0, the pause, then free; at once on a tab move).
#include "await_task.h"
#include "host_fakes.h"

#include "bridge/scripted_kestrine.h"
#include "foundation/window_context.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"
#include "models/session/shared_states.h"
#include "ui/qt_platform/qt_textures.h"

#include <QtTest>

namespace {

// Joins a window context to a scripted core, a manual clock and a fake registry; each texture
// registration the core receives is written into the registry's own log, so tests can check the
// order of core calls and registry steps together.
struct Bundle {
    WindowContext ctx;
    ScriptedKestrine core;
    ManualClock clock;
    FakeTextureRegistry textures;
    QList<qint64> handles;  // the native handles handed to the core, 0 included
    std::unique_ptr<FFI> ffi;
    // Keys start at 7 and rise by one per call, so the first display's pixelbuffer is "create key
    // 7" and the second's "key 8".
    int nextKey = 7;
    bool gpu = true;

    Bundle() {
        ctx.setCore(&core);
        ctx.setClock(&clock);
        ctx.setPlatform(std::make_shared<PlatformFFI>(ctx));
        core.script("get_next_texture_key", [this](const QVariantList&) { return QVariant(nextKey++); });
        // Answers whether GPU textures are supported; tests set it false before any texture is
        // made.
        core.script("main_has_gpu_texture_render", [this](const QVariantList&) { return QVariant(gpu); });
        for (const char* op : {"session_register_pixelbuffer_texture", "session_register_gpu_texture"}) {
            const QString name = QString::fromLatin1(op);
            core.script(name, [this, name](const QVariantList& a) {
                // Argument 1 is the display and argument 2 the native handle; a handle of 0 is
                // logged as "0", the core being told to stop using that texture.
                handles << a.at(2).toLongLong();
                textures.log << QStringLiteral("%1 %2 %3")
                                    .arg(name.contains("gpu") ? "core gpu" : "core pixelbuffer")
                                    .arg(a.at(1).toLongLong())
                                    .arg(a.at(2).toLongLong() ? "set" : "0");
                return QVariant();
            });
        }
        // The FFI is built only after the context holds its core, clock and platform.
        ffi = std::make_unique<FFI>(ctx);
        ffi->id = QStringLiteral("p");
        // Pointing the model at the fake registry routes create, close, register and unregister
        // into the log.
        ffi->textureModel->registry = &textures;
    }
    void displays(int n) {
        QList<PeerDisplay> list;
        for (int i = 0; i < n; ++i) list << PeerDisplay{};
        ffi->ffiModel->pi.displays.assign(list);
    }
    TextureModel& t() { return *ffi->textureModel; }
};

}  // namespace

class TestTextureModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both kinds are made for display 0 in this order; the fake registry hands out ids 100 and
    // 101, and setTextureType switches textureID between them.
    void createsBothTexturesAndShowsByType() {
        Bundle b;
        b.displays(1);
        b.t().updateCurrentDisplay(0);
        QCOMPARE(b.textures.log, (QStringList{"create key 7", "core pixelbuffer 0 set", "register gpu", "core gpu 0 set"}));
        auto& c = *b.t().controls.at(0);
        QCOMPARE(c.rgbaTextureId, 100);
        QCOMPARE(c.gpuTextureId, 101);
        QCOMPARE(c.textureID.value(), 100);
        b.t().setTextureType(0, true);
        QCOMPARE(c.textureID.value(), 101);
        b.t().setTextureType(0, false);
        QCOMPARE(c.textureID.value(), 100);
    }

    // A GPU type chosen before the GPU id exists shows -1 until the id arrives.
    void gpuIdArrivesLater() {
        Bundle b;
        b.t().setTextureType(3, true);
        QCOMPARE(b.t().ensureControl(3).textureID.value(), -1);
        b.t().setGpuTextureId(3, 55);
        QCOMPARE(b.t().ensureControl(3).textureID.value(), 55);
    }

    // Without GPU support only the pixelbuffer exists, so a tab move closes it and unregisters
    // nothing.
    void noGpuSupportNoGpuTexture() {
        Bundle b;
        b.gpu = false;
        b.displays(1);
        b.t().updateCurrentDisplay(0);
        QCOMPARE(b.textures.log, (QStringList{"create key 7", "core pixelbuffer 0 set"}));
        b.textures.log.clear();
        testawait::run(b.t().onRemotePageDispose(false));
        QCOMPARE(b.textures.log, QStringList{"close key 7"});
    }

    void sessionEndTellsTheCoreFirst() {
        Bundle b;
        b.displays(1);
        b.t().updateCurrentDisplay(0);
        b.textures.log.clear();
        auto dispose = b.t().onRemotePageDispose(true);
        // The core was told; nothing is freed before the pause is over.
        QCOMPARE(b.textures.log, QStringList{"core pixelbuffer 0 0"});
        // One millisecond short of the pause nothing has been freed.
        b.clock.advance(TextureModel::kDestroyPauseMs - 1);
        QCOMPARE(b.textures.log.size(), 1);
        b.clock.advance(1);
        // After the pause the pixelbuffer closes and only then is the core told about the GPU
        // texture, which waits out its own pause before it is unregistered.
        QTRY_COMPARE(b.textures.log, (QStringList{"core pixelbuffer 0 0", "close key 7", "core gpu 0 0"}));
        b.clock.advance(TextureModel::kDestroyPauseMs);
        testawait::run(std::move(dispose));
        QCOMPARE(b.textures.log,
                 (QStringList{"core pixelbuffer 0 0", "close key 7", "core gpu 0 0", "unregister 101"}));
        // Destroyed textures are not destroyed again.
        testawait::run(b.t().onRemotePageDispose(true));
        QCOMPARE(b.textures.log.size(), 4);
    }

    // The page's bundle goes within milliseconds of the page, while the first texture waits out
    // its pause: every texture of every display is still told pointer 0 and, after its own pause,
    // freed.
    void sessionEndOutlivesTheBundle() {
        // With current display -1 both displays get both textures, four handles in all.
        Bundle b;
        b.displays(2);
        b.ffi->ffiModel->pi.currentDisplay = -1;
        b.t().updateCurrentDisplay(-1);
        QTRY_COMPARE(b.handles.size(), 4);
        b.textures.log.clear();
        auto dispose = b.t().onRemotePageDispose(true);
        // The FFI is destroyed while dispose still waits; the steps below show teardown finishing
        // without it.
        b.ffi.reset();
        const QStringList expected{"core pixelbuffer 0 0", "close key 7", "core pixelbuffer 1 0", "close key 8",
                                   "core gpu 0 0",         "unregister 101", "core gpu 1 0",      "unregister 103"};
        // Textures go one after another: each pause frees one and tells the core about the next,
        // so the log grows 1, 3, 5, 7 entries, and finishing dispose adds the last unregister.
        for (int told = 1; told <= 4; ++told) {
            QTRY_COMPARE(b.textures.log, expected.mid(0, 2 * told - 1));
            b.clock.advance(TextureModel::kDestroyPauseMs);
        }
        testawait::run(std::move(dispose));
        QCOMPARE(b.textures.log, expected);
    }

    // A tab move (false) frees at once and never tells the core pointer 0.
    void tabMoveFreesAtOnce() {
        Bundle b;
        b.displays(1);
        b.t().updateCurrentDisplay(0);
        b.textures.log.clear();
        testawait::run(b.t().onRemotePageDispose(false));
        QCOMPARE(b.textures.log, (QStringList{"close key 7", "unregister 101"}));
    }

    // On the desktop's own registry: a tab move frees both textures without telling the core, and a
    // core that still draws through the records it was handed finds them refusing every frame.
    void tabMoveKeepsTheRecordsTheCoreHolds() {
        Bundle b;
        QtTextureRegistry registry;
        b.t().registry = &registry;
        b.displays(1);
        b.t().updateCurrentDisplay(0);
        // One handle per texture: display 0's pixelbuffer and its GPU texture.
        QTRY_COMPARE(b.handles.size(), 2);
        testawait::run(b.t().onRemotePageDispose(false));
        QCOMPARE(b.handles.size(), 2);  // no pointer 0: the core was not told
        QVERIFY(!registry.texture(b.t().controls.at(0)->rgbaTextureId));
        QVERIFY(!registry.texture(b.t().controls.at(0)->gpuTextureId));
        // Each handle is the address of a KestrineTexture record; after the tab move the record
        // keeps its version and answers begin_frame with null, so the core gets no buffer to write
        // into.
        for (qint64 handle : b.handles) {
            auto* record = reinterpret_cast<KestrineTexture*>(quintptr(handle));
            int32_t stride = 0;
            QCOMPARE(record->version, uint32_t(KESTRINE_TEXTURE_VERSION));
            QCOMPARE(record->begin_frame(record->owner, 64, 32, &stride), nullptr);
            record->end_frame(record->owner, 1);
        }
    }

    // With every display shown each gets a pixelbuffer; showing only display 1 then drops the
    // others.
    void displaysInView() {
        Bundle b;
        b.displays(3);
        b.ffi->ffiModel->pi.currentDisplay = -1;
        b.t().updateCurrentDisplay(-1);
        QCOMPARE(b.t().pixelbufferTextures.size(), size_t(3));
        b.textures.log.clear();
        b.t().updateCurrentDisplay(1);
        // Displays 0 and 2 lose their control and textures, each with the core told first.
        QCOMPARE(b.t().pixelbufferTextures.size(), size_t(1));
        QVERIFY(b.t().pixelbufferTextures.count(1));
        QVERIFY(!b.t().controls.count(0) && !b.t().controls.count(2));
        // The dropped displays' textures wait out the pause; key 8 belongs to display 1 and stays.
        b.clock.advance(TextureModel::kDestroyPauseMs);
        QTRY_VERIFY(b.textures.log.contains("close key 7"));
        QTRY_VERIFY(b.textures.log.contains("close key 9"));
        QVERIFY(b.textures.log.indexOf("core pixelbuffer 0 0") < b.textures.log.indexOf("close key 7"));
    }

    // With the shared current-display state for "p" set to 2, the type set through display 0
    // reaches display 2's control, which then shows its GPU id 10; the state is removed afterwards
    // so it does not outlive the test.
    void singleUiSessionFollowsCurrentDisplay() {
        Bundle b;
        CurrentDisplayState::init(b.ctx.registry(), "p");
        CurrentDisplayState::setIfPresent(b.ctx.registry(), "p", 2);
        b.t().setRgbaTextureId(2, 9);
        b.t().setGpuTextureId(2, 10);
        b.t().setTextureType(0, true);
        QCOMPARE(b.t().ensureControl(2).textureID.value(), 10);
        CurrentDisplayState::remove(b.ctx.registry(), "p");
    }
};

QTEST_MAIN(TestTextureModel)
#include "test_texture_model.moc"
