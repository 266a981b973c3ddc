// The frame path on the development core: RGBA frames are copied once into the image (the shown
// image's own buffer unless someone holds it; shrunk on the way where the view shows them
// smaller) and each is released exactly once, also when it
// cannot be shown; no released (poisoned) pixel is ever shown; the texture path draws into the
// desktop's textures without an RGBA frame.
#include "await_task.h"
#include "devcore_window.h"

#include "foundation/window_context.h"
#include "models/display/canvas_model.h"
#include "models/display/frame_scale.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"
#include "models/session/shared_states.h"
#include "platform/textures.h"
#include "platform/window_host.h"

#include "../../../devcore/devcore_control.h"

#include <QFile>
#include <QJsonDocument>
#include <QLibrary>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include <climits>

namespace {

const QString kPeer = QStringLiteral("123456789");
constexpr int kW = 64;
constexpr int kH = 48;

void configure(const QJsonObject& peer) { DevcoreWindow::configurePeer(peer); }

int releasesOf(const QString& sessionId) {
    int n = 0;
    for (const QJsonObject& call : DevcoreWindow::callLog())
        if (call.value("op").toString() == "session_next_rgba" && call.value("args").toArray().at(0).toString() == sessionId)
            ++n;
    return n;
}

QByteArray frameBytes(int seed, int bytes = kW * kH * 4) {
    QByteArray f(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i) f[i] = char((i * 7 + seed * 13) & 0x7F);  // never 0xDB
    for (int i = 3; i < bytes; i += 4) f[i] = char(0xFF);
    return f;
}

bool poisoned(const QImage& image) {
    const auto* p = reinterpret_cast<const quint32*>(image.constBits());
    const qsizetype n = image.sizeInBytes() / 4;
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] == 0xDBDBDBDBu) return true;
    return false;
}

// A session whose peer waits for a password, so only the frames the test sets arrive; its
// display is announced by an injected "peer_info".
struct QuietSession {
    DevcoreWindow w{DesktopType::remote, 1};
    SharedStatesToken states;
    std::unique_ptr<FFI> ffi;
    QByteArray sid;
    int shownPoisoned = 0;

    QuietSession() {
        configure(QJsonObject{{"password", "x"}});
        states = openPeerSharedStates(w.ctx(), kPeer);
        ffi = std::make_unique<FFI>(w.ctx());
        ffi->start(kPeer);
        sid = ffi->sessionIdText().toUtf8();
        const QByteArray info = QJsonDocument(QJsonObject{{"name", "peer_info"}, {"platform", "Linux"}, {"current_display", "0"},
                                                          {"displays", QString("[{\"width\": %1, \"height\": %2}]").arg(kW).arg(kH)}})
                                    .toJson(QJsonDocument::Compact);
        auto inject = reinterpret_cast<devcore_inject_session_event_fn>(DevcoreWindow::library().resolve(DEVCORE_INJECT_SESSION_EVENT));
        inject(sid.constData(), info.constData());
        QObject::connect(ffi->imageModel.get(), &ImageModel::changed, ffi->imageModel.get(), [this] {
            if (ffi->imageModel->image() && poisoned(*ffi->imageModel->image())) ++shownPoisoned;
        });
    }
    ~QuietSession() {
        testawait::run(ffi->close());
        states.removeFrom(w.ctx().registry());
    }
    bool ready() const { return ffi->ffiModel->pi.isSet.value(); }
    void set(const QByteArray& bytes) {
        auto setFrame = reinterpret_cast<devcore_set_frame_fn>(DevcoreWindow::library().resolve(DEVCORE_SET_FRAME));
        QCOMPARE(setFrame(sid.constData(), 0, reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size()), 0);
    }
    QByteArray shown() const {
        const QImage& image = *ffi->imageModel->image();
        return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    }
};

}  // namespace

class TestFramePathDevcore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hundredFrames() {
        QuietSession s;
        QTRY_VERIFY(s.ready());
        for (int i = 0; i < 100; ++i) s.set(frameBytes(i));
        QTRY_COMPARE_WITH_TIMEOUT(s.ffi->imageModel->framesDecoded, 100, 20000);
        QTRY_COMPARE(releasesOf(s.ffi->sessionIdText()), 100);
        QCOMPARE(s.shown(), frameBytes(99));
        QCOMPARE(s.shownPoisoned, 0);
        QCOMPARE(s.ffi->imageModel->fullFrameCopies, quint64(100));
        // Each frame goes into the shown image's own buffer: one buffer for the whole stream.
        QCOMPARE(s.ffi->imageModel->frameAllocations, quint64(1));
    }

    // An image that someone still holds is never written over: the next frame takes another
    // buffer, and the held image keeps its pixels.
    void aHeldImageKeepsItsPixels() {
        QuietSession s;
        QTRY_VERIFY(s.ready());
        s.set(frameBytes(1));
        // The first image is stored once the canvas has taken its view style.
        QTRY_VERIFY(s.ffi->imageModel->image().has_value());
        const QImage held = *s.ffi->imageModel->image();
        s.set(frameBytes(2));
        QTRY_COMPARE(s.ffi->imageModel->framesDecoded, 2);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(held.constBits()), held.sizeInBytes()), frameBytes(1));
        QCOMPARE(s.shown(), frameBytes(2));
        QCOMPARE(s.ffi->imageModel->frameAllocations, quint64(2));
        QCOMPARE(s.shownPoisoned, 0);
    }

    // Where the view shows the frame smaller, each frame is shrunk on its way into the shown
    // image (one buffer while nobody holds it, never a held one), shown at the view's pixel
    // ratio; at scale 1 the frame is copied as it is again.
    void framesShrunkForTheView() {
        QuietSession s;
        QTRY_VERIFY(s.ready());
        s.set(frameBytes(1));
        QTRY_VERIFY(s.ffi->imageModel->image().has_value());
        CanvasModel& canvas = *s.ffi->canvasModel;
        canvas.scale = 0.25;
        canvas.devicePixelRatio = 2;
        const quint64 allocations = s.ffi->imageModel->frameAllocations;
        auto expected = [](const QByteArray& bytes) {
            QImage out(32, 24, QImage::Format_RGB32);
            frame_scale::writeFrame(reinterpret_cast<const uchar*>(bytes.constData()), QSize(kW, kH), kW * 4, out, out.rect());
            out.setDevicePixelRatio(2);
            return out;
        };
        s.set(frameBytes(2));
        QTRY_COMPARE(s.ffi->imageModel->framesDecoded, 2);
        const ImageModel& model = *s.ffi->imageModel;
        QCOMPARE(model.image()->size(), QSize(32, 24));
        QCOMPARE(model.image()->devicePixelRatio(), 2.0);
        QCOMPARE(*model.image(), expected(frameBytes(2)));
        s.set(frameBytes(3));
        QTRY_COMPARE(s.ffi->imageModel->framesDecoded, 3);
        QCOMPARE(*model.image(), expected(frameBytes(3)));
        QCOMPARE(model.frameAllocations, allocations + 1);  // written into the shown image
        const QImage held = *model.image();
        s.set(frameBytes(4));
        QTRY_COMPARE(s.ffi->imageModel->framesDecoded, 4);
        QCOMPARE(held, expected(frameBytes(3)));
        QCOMPARE(*model.image(), expected(frameBytes(4)));

        canvas.scale = 1;
        canvas.devicePixelRatio = 1;
        s.set(frameBytes(5));
        QTRY_COMPARE(s.ffi->imageModel->framesDecoded, 5);
        QCOMPARE(s.shown(), frameBytes(5));
        QCOMPARE(model.image()->devicePixelRatio(), 1.0);
        QCOMPARE(releasesOf(s.ffi->sessionIdText()), 5);
        QCOMPARE(s.shownPoisoned, 0);
    }

    void unshowableFramesAreReleasedOnce_data() {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<bool>("keepsImage");
        QTest::newRow("short buffer") << frameBytes(1, kW * kH * 4 - 4) << false;
        QTest::newRow("resolution changed first") << frameBytes(1, 32 * 24 * 4) << false;
        QTest::newRow("vanished frame") << QByteArray() << true;
    }
    void unshowableFramesAreReleasedOnce() {
        QFETCH(QByteArray, bad);
        QFETCH(bool, keepsImage);
        QuietSession s;
        QTRY_VERIFY(s.ready());
        s.set(frameBytes(5));
        QTRY_COMPARE(s.ffi->imageModel->framesDecoded, 1);
        QTRY_COMPARE(releasesOf(s.ffi->sessionIdText()), 1);
        if (!bad.isEmpty()) QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^decodeImageFromPixels: no pixel buffer"));
        s.set(bad);
        QTRY_COMPARE(releasesOf(s.ffi->sessionIdText()), 2);
        QCOMPARE(s.ffi->imageModel->image().has_value(), keepsImage);
        if (keepsImage) QCOMPARE(s.shown(), frameBytes(5));
        // The next good frame shows again.
        s.set(frameBytes(6));
        QTRY_COMPARE(s.ffi->imageModel->framesDecoded, 2);
        QTRY_COMPARE(releasesOf(s.ffi->sessionIdText()), 3);
        QCOMPARE(s.shown(), frameBytes(6));
        QCOMPARE(s.shownPoisoned, 0);
    }

    // A frame of a display whose size the view cannot take (none, below zero, past any screen) is
    // refused whichever way it would go in, shrunk for the view or copied as it is, as any frame
    // that cannot be shown: the log says why, the model lets go of the image before (listeners
    // are not told, so the view keeps its picture), nothing unwritten is ever shown, and the frame
    // is released once. A 1 x 1 display is shown; a good frame after a refused one shows again.
    void framesOfAnUnusableDisplaySize_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("shows");
        const struct {
            const char* name;
            int width;
            int height;
            bool shows;
        } sizes[] = {
            {"0 wide", 0, kH, false},         {"0 high", kW, 0, false},
            {"-5 wide", -5, kH, false},       {"-5 high", kW, -5, false},
            {"1 x 1", 1, 1, true},            {"past any screen", 20000, 2, false},
            {"huge", INT_MAX, INT_MAX, false},
        };
        for (const auto& size : sizes) {
            for (double scale : {0.5, 1.0}) {
                QTest::addRow("%s, %s", size.name, scale < 1 ? "shrunk" : "as it is")
                    << size.width << size.height << scale << size.shows;
            }
        }
    }
    void framesOfAnUnusableDisplaySize() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, scale);
        QFETCH(bool, shows);
        QuietSession s;
        QTRY_VERIFY(s.ready());
        s.set(frameBytes(1));
        QTRY_VERIFY(s.ffi->imageModel->image().has_value());
        PeerInfo& pi = s.ffi->ffiModel->pi;
        const PeerDisplay good = pi.displays.at(0);
        PeerDisplay odd = good;
        odd.width = width;
        odd.height = height;
        pi.displays.replace(0, odd);
        s.ffi->canvasModel->scale = scale;
        // Enough bytes for a size that fits them, so that only the size can be refused.
        const qint64 pixels = qint64(width) * height;
        const QByteArray bytes = frameBytes(2, pixels > 0 && pixels <= (1 << 18) ? std::max(int(pixels) * 4, kW * kH * 4) : kW * kH * 4);
        if (!shows) QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^decodeImageFromPixels: no image description for"));
        s.set(bytes);
        QTRY_COMPARE(releasesOf(s.ffi->sessionIdText()), 2);
        const ImageModel& model = *s.ffi->imageModel;
        QCOMPARE(model.image().has_value(), shows);
        QCOMPARE(model.framesDecoded, shows ? 2 : 1);
        if (shows) QCOMPARE(s.shown(), bytes.left(width * height * 4));

        pi.displays.replace(0, good);
        s.ffi->canvasModel->scale = 1;
        s.set(frameBytes(3));
        // Released once stored (after the first-image steps where the image had gone).
        QTRY_COMPARE(releasesOf(s.ffi->sessionIdText()), 3);
        QCOMPARE(s.ffi->imageModel->framesDecoded, shows ? 3 : 2);
        QCOMPARE(s.shown(), frameBytes(3));
        QCOMPARE(s.shownPoisoned, 0);
    }

    void texturePath() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}, {"displays", QJsonArray{QJsonObject{{"width", kW}, {"height", kH}}}}});
        testawait::run(w.core().mainSetLocalOption("use-texture-render", "Y"));
        SharedStatesToken states = openPeerSharedStates(w.ctx(), kPeer);
        auto ffi = std::make_unique<FFI>(w.ctx());
        ffi->start(kPeer);
        QVERIFY(ffi->imageModel->useTextureRender);
        TextureModel& t = *ffi->textureModel;
        QTRY_VERIFY(t.controls.count(0) && t.controls.at(0)->textureID.value() != -1);
        const qint64 id = t.controls.at(0)->textureID.value();
        TextureRegistry& textures = WindowHost::instance().textures();
        QTRY_VERIFY_WITH_TIMEOUT(!textures.frame(id).isNull(), 15000);
        const QImage frame = textures.frame(id);
        QCOMPARE(frame.size(), QSize(kW, kH));
        QVERIFY(!poisoned(frame));
        QCOMPARE(ffi->imageModel->framesDecoded, 0);  // nothing came as RGBA
        QCOMPARE(ffi->imageModel->fullFrameCopies, quint64(0));

        // The session ends: pointer 0 first, then the texture is freed.
        DevcoreWindow::clearCallLog();
        testawait::run(t.onRemotePageDispose(true));
        QList<QJsonObject> calls;
        for (const QJsonObject& call : DevcoreWindow::callLog())
            if (call.value("op").toString() == "session_register_pixelbuffer_texture") calls << call;
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).value("args").toArray().at(2).toInteger(), 0);
        QVERIFY(textures.frame(id).isNull());
        testawait::run(ffi->close());
        states.removeFrom(w.ctx().registry());
    }
};

QTEST_MAIN(TestFramePathDevcore)
#include "test_frame_path_devcore.moc"
