// File transfer through the real bridge on the development core: the panes start and learn the
// peer's home, 20 MB move each way with the bytes compared at both ends (a Linux and a Windows
// peer), an overwrite question is answered, the per-peer folders are stored on close, and names
// in the peer's listing that could leave a folder are never shown.
#include "await_task.h"
#include "devcore_window.h"
#include "log_capture.h"

#include "foundation/window_context.h"
#include "models/session/ffi_model.h"
#include "models/files/file_dialogs.h"
#include "models/files/file_model.h"
#include "models/session/model.h"
#include "models/session/shared_states.h"

#include "../../../devcore/devcore_control.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QLibrary>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Peer id used both for the shared states and for starting every session.
const QString kPeer = QStringLiteral("987654321");
// Size of each file moved in the two-way transfer: 20 MiB, that is 20,971,520 bytes.
constexpr qint64 kBig = 20 * 1024 * 1024;

// Describes the peer that devcore will act as. Callers set it before a FileSession starts, so the
// first listing already uses the given platform and files root.
void configure(const QJsonObject& peer) { DevcoreWindow::configurePeer(peer); }

// Each pass refills a 1 MiB buffer with random 32-bit words and writes the smaller of the buffer
// and what is left. For 3 MiB + 5 bytes that is four passes, the last writing 5 bytes. A failed
// open ends the helper early through QVERIFY.
void writeRandom(const QString& path, qint64 size) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < size; done += chunk.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        f.write(chunk.constData(), std::min<qint64>(chunk.size(), size - done));
    }
}

// SHA-256 of the whole file, read through the device. Gives an empty array when the file cannot be
// opened.
QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// Dialogs that accept every overwrite and removal question and cancel every rename. Each overwrite
// question is recorded, so a test can check which file was named and whether it was reported
// identical.
class OkDialogs : public FileDialogs {
public:
    QStringList asked;
    // Records the named file, with " identical" appended when the core reports both copies equal.
    QCoro::Task<Answer> confirmOverwrite(FFI&, QString, QString content, bool isIdentical) override {
        asked << content + (isIdentical ? QStringLiteral(" identical") : QString());
        co_return Answer{true, false};
    }
    QCoro::Task<Answer> confirmRemove(FFI&, QString, QString, bool, bool) override { co_return Answer{true, false}; }
    QCoro::Task<std::optional<QString>> rename(FFI&, QString, RenameCheck) override { co_return std::nullopt; }
    void showError(FFI&, const QString&, const QString&) override {}
    void showLoading(FFI&, const QString&) override {}
    void dismissAll(FFI&) override {}
};

// A file-transfer session with devcore's peer whose questions are answered with OK.
struct FileSession {
    // Opened in the member initializer, so the peer's shared states exist before the FFI is built.
    SharedStatesToken states;
    std::unique_ptr<FFI> ffi;
    std::shared_ptr<OkDialogs> dialogs = std::make_shared<OkDialogs>();

    // The order matters. Connection type state is registered before the FFI exists, and the
    // dialogs are installed before start(), so any question raised by the first jobs reaches
    // OkDialogs.
    explicit FileSession(DevcoreWindow& w) : states(openPeerSharedStates(w.ctx(), kPeer)) {
        ConnectionTypeState::init(w.ctx().registry(), kPeer);
        ffi = std::make_unique<FFI>(w.ctx());
        ffi->fileModel->setDialogs(dialogs);
        FfiStartOptions options;
        options.isFileTransfer = true;
        ffi->start(kPeer, std::nullopt, std::nullopt, options);
    }
};

// Builds a selection entry by hand. The callers here pass type 4 for files and 1 for the folder
// being removed.
Entry entryOf(const QString& path, const QString& name, int type, qint64 size) {
    Entry e;
    e.entryType = type;
    e.path = path;
    e.name = name;
    e.size = size;
    return e;
}

}  // namespace

class TestFileTransferDevcore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the platform the peer reports, the home the remote pane should settle on, and
    // the peer folder that uploads go to.
    void transfersBothWays_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("incoming");
        QTest::newRow("linux peer") << "Linux" << "/" << "/incoming";
        QTest::newRow("windows peer") << "Windows" << "C:\\" << "C:\\incoming";
    }
    void transfersBothWays() {
        QFETCH(QString, platform);
        QFETCH(QString, home);
        QFETCH(QString, incoming);
        LogCapture log;
        DevcoreWindow w(DesktopType::fileTransfer, 2);
        QTemporaryDir peerRoot, localDir;
        // Configured before the session starts, so the first listing sees this platform and root.
        configure(QJsonObject{{"platform", platform}, {"files_root", peerRoot.path()}});
        writeRandom(peerRoot.path() + "/down.bin", kBig);
        writeRandom(localDir.path() + "/up.bin", kBig);
        QVERIFY(QDir().mkpath(peerRoot.path() + "/incoming"));
        // A name that would climb out of the folder once joined (it is one plain name here).
        QFile evil(peerRoot.path() + "/x\\..\\evil.txt");
        // Created empty; only its name matters, to check that the listing drops it.
        QVERIFY(evil.open(QIODevice::WriteOnly));
        evil.close();

        FileSession session(w);
        std::unique_ptr<FFI>& ffi = session.ffi;
        const std::shared_ptr<OkDialogs>& dialogs = session.dialogs;
        FileModel& fm = *ffi->fileModel;

        // The remote pane learns the peer's home from its first listing.
        QTRY_COMPARE_WITH_TIMEOUT(fm.remoteController->directory.value().path, home, 10000);
        // The home learned from the first listing is kept as the pane's home, not just as the
        // folder shown.
        QCOMPARE(fm.remoteController->homePath(), home);
        // The isWindows option follows the platform reported by the peer.
        QCOMPARE(fm.remoteController->options.value().isWindows, platform == "Windows");
        QTRY_VERIFY(!fm.localController->directory.value().path.isEmpty());
        QStringList remoteNames;
        for (const Entry& e : fm.remoteController->directory.value().entries) remoteNames << e.name;
        QVERIFY(remoteNames.contains("down.bin"));
        // The climbing name is not shown, and a log line for the home folder records the entry
        // that could not be listed.
        QVERIFY(!remoteNames.contains("x\\..\\evil.txt"));
        QVERIFY(!log.linesStartingWith("Failed to list an entry of " + home + ": ").isEmpty());

        // Download into the local folder.
        SelectedItems down(false);
        for (const Entry& e : fm.remoteController->directory.value().entries)
            if (e.name == "down.bin") down.add(e);
        // The entry path is the home joined with the name: "/" gives "/down.bin", and "C:\\" gives
        // "C:\\down.bin".
        QCOMPARE(down.items.at(0).path, home + "down.bin");
        QCOMPARE(down.items.at(0).size, kBig);
        DirectoryData localSide{fm.localController->options.value(), FileDirectory{{}, 0, localDir.path()}};
        fm.remoteController->sendFiles(down, localSide);
        // sendFiles adds the job at once, before any byte moves, so the job table can be checked
        // right away.
        QCOMPARE(fm.jobController->jobTable.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(fm.jobController->jobTable.at(0).state, JobState::done, 60000);
        QCOMPARE(digest(localDir.path() + "/down.bin"), digest(peerRoot.path() + "/down.bin"));

        // Upload into the peer's folder, then once more over the file it left there.
        SelectedItems up(true);
        // true marks the items as the local pane's own, as SelectedItems(!remote) shows in the
        // link test.
        up.add(entryOf(localDir.path() + "/up.bin", "up.bin", 4, kBig));
        DirectoryData remoteSide{fm.remoteController->options.value(), FileDirectory{{}, 0, incoming}};
        fm.localController->sendFiles(up, remoteSide);
        // Jobs keep their table index, so the second transfer is found at index 1.
        QTRY_COMPARE_WITH_TIMEOUT(fm.jobController->jobTable.at(1).state, JobState::done, 60000);
        QCOMPARE(digest(peerRoot.path() + "/incoming/up.bin"), digest(localDir.path() + "/up.bin"));
        // The local file is rewritten at a quarter of the size, so the second upload differs from
        // the copy on the peer. The overwrite question must then come without " identical".
        writeRandom(localDir.path() + "/up.bin", kBig / 4);
        up.clear();
        up.add(entryOf(localDir.path() + "/up.bin", "up.bin", 4, kBig / 4));
        fm.localController->sendFiles(up, remoteSide);
        QTRY_COMPARE_WITH_TIMEOUT(fm.jobController->jobTable.at(2).state, JobState::done, 60000);
        // Only the second upload asks, because the first one went into an empty folder. The
        // question names the local source path.
        QCOMPARE(dialogs->asked, QStringList{localDir.path() + "/up.bin"});
        QCOMPARE(digest(peerRoot.path() + "/incoming/up.bin"), digest(localDir.path() + "/up.bin"));
        // The overwrite leaves no partial-file leftover beside the target.
        QVERIFY(!QFile::exists(peerRoot.path() + "/incoming/up.bin.part"));

        // A peer path that climbs out of the shared folders is refused, nothing is written.
        SelectedItems escape(true);
        // A size of 1 is enough here; the job is refused on its target path.
        escape.add(entryOf(localDir.path() + "/up.bin", "up.bin", 4, 1));
        fm.localController->sendFiles(escape, DirectoryData{fm.remoteController->options.value(),
                                                            FileDirectory{{}, 0, platform == "Windows" ? "C:\\..\\.." : "/../.."}});
        QTRY_COMPARE_WITH_TIMEOUT(fm.jobController->jobTable.at(3).state, JobState::error, 10000);
        // The refusal is reported as a job error with this message prefix, rather than as a crash
        // or a silent skip.
        QVERIFY(fm.jobController->jobTable.at(3).err.startsWith("a path outside the shared folders"));

        // Closing stores the folders shown as the peer's options.
        testawait::run(fm.close());
        // The last session_peer_option call for "remote_dir" decides the result. Argument 1 is the
        // option name and argument 2 its value, which must be the home shown at close.
        bool storedRemoteDir = false;
        for (const QJsonObject& call : DevcoreWindow::callLog()) {
            const QJsonArray args = call.value("args").toArray();
            if (call.value("op").toString() == "session_peer_option" && args.at(1).toString() == "remote_dir")
                storedRemoteDir = args.at(2).toString() == home;
        }
        QVERIFY(storedRemoteDir);
        // The file model is closed first; the session itself is closed afterwards.
        testawait::run(ffi->close());
    }

    // A job restored from an earlier run starts with no size and learns it when the core starts
    // it; receiving over an existing file asks about the local file that would be replaced.
    void restoredDownloadAndItsOverwriteQuestion() {
        DevcoreWindow w(DesktopType::fileTransfer, 4);
        QTemporaryDir peerRoot, localDir;
        configure(QJsonObject{{"platform", "Linux"}, {"files_root", peerRoot.path()}});
        // 3 MiB plus 5 bytes is not a multiple of the 1 MiB write chunk, so the final partial
        // chunk is also covered.
        constexpr qint64 size = 3 * 1024 * 1024 + 5;
        writeRandom(peerRoot.path() + "/big.bin", size);
        FileSession session(w);
        std::unique_ptr<FFI>& ffi = session.ffi;
        const std::shared_ptr<OkDialogs>& dialogs = session.dialogs;
        FileModel& fm = *ffi->fileModel;
        QTRY_COMPARE_WITH_TIMEOUT(fm.remoteController->directory.value().path, QString("/"), 10000);
        JobController& jobs = *fm.jobController;
        const QString target = localDir.path() + "/big.bin";
        // The restored job comes as compact JSON text under "value". It holds a peer path, a local
        // target, and is_remote set to true, but no size.
        jobs.loadLastJob(QJsonObject{{"value", QString::fromUtf8(QJsonDocument(QJsonObject{
                                                   {"remote", "/big.bin"}, {"to", target}, {"show_hidden", false}, {"file_num", 0},
                                                   {"is_remote", true}}).toJson(QJsonDocument::Compact))}});
        QCOMPARE(jobs.jobTable.size(), 1);
        // A restored job has no size until the core starts it.
        QCOMPARE(jobs.jobTable.at(0).totalSize, 0);
        // The resume must wait until the core has been given the job; otherwise there is no job on
        // the core side to resume.
        QTRY_VERIFY(DevcoreWindow::calledOperations().contains("session_add_job"));
        jobs.resumeJob(jobs.jobTable.at(0).id);
        QTRY_COMPARE_WITH_TIMEOUT(jobs.jobTable.at(0).state, JobState::done, 30000);
        // After the run, both the total and finished sizes equal the peer file's size, as reported
        // by the core.
        QCOMPARE(jobs.jobTable.at(0).totalSize, size);
        QCOMPARE(jobs.jobTable.at(0).finishedSize, size);
        QCOMPARE(digest(target), digest(peerRoot.path() + "/big.bin"));

        // The same file once more: the question names the local file, not the peer's.
        SelectedItems again(false);
        // The same peer file again, into the folder that now holds an identical copy from the
        // restored job.
        again.add(entryOf("/big.bin", "big.bin", 4, size));
        fm.remoteController->sendFiles(again, DirectoryData{fm.localController->options.value(), FileDirectory{{}, 0, localDir.path()}});
        QTRY_COMPARE_WITH_TIMEOUT(jobs.jobTable.at(1).state, JobState::done, 30000);
        // This is the only question asked, since the restored job wrote into an empty folder. It
        // names the local target and carries " identical" because both copies hold the same bytes.
        QCOMPARE(dialogs->asked, QStringList{target + " identical"});
        testawait::run(fm.close());
        testawait::run(ffi->close());
    }

    void removalAndRenameOnThePeer() {
        DevcoreWindow w(DesktopType::fileTransfer, 3);
        QTemporaryDir peerRoot;
        configure(QJsonObject{{"platform", "Linux"}, {"files_root", peerRoot.path()}});
        // The folder holds a nested folder, a plain file and a hidden file, so removal has to go
        // through all of them.
        QVERIFY(QDir().mkpath(peerRoot.path() + "/d/sub"));
        for (const char* name : {"/d/a", "/d/sub/b", "/d/.c", "/r.txt"}) {
            QFile f(peerRoot.path() + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        FileSession session(w);
        std::unique_ptr<FFI>& ffi = session.ffi;
        FileController& remote = *ffi->fileModel->remoteController;
        QTRY_COMPARE_WITH_TIMEOUT(remote.directory.value().path, QString("/"), 10000);

        SelectedItems items(false);
        // A folder selected from the peer pane; the removal must take the whole tree, including
        // the hidden ".c".
        items.add(entryOf("/d", "d", 1, 0));
        testawait::run(remote.removeAction(items));
        QTRY_VERIFY(!QFileInfo::exists(peerRoot.path() + "/d"));
        // A sibling outside the selection stays.
        QVERIFY(QFileInfo::exists(peerRoot.path() + "/r.txt"));

        // A rename to a name with a separator never leaves its folder.
        testawait::run(w.core().sessionRenameFile(ffi->sessionId, 99, "/r.txt", "../x", true));
        QVERIFY(QFileInfo::exists(peerRoot.path() + "/r.txt"));
        testawait::run(w.core().sessionRenameFile(ffi->sessionId, 100, "/r.txt", "s.txt", true));
        // A plain new name in the same folder is applied.
        QTRY_VERIFY(QFileInfo::exists(peerRoot.path() + "/s.txt"));
        testawait::run(ffi->close());
    }

    // A link is listed as a file, whatever it points to, and removing it (or a folder that holds
    // one) removes the link: the folder it points to keeps its files. On both sides.
    void removingALinkLeavesWhatItPointsTo_data() {
        QTest::addColumn<bool>("remote");
        QTest::newRow("peer") << true;
        QTest::newRow("this computer") << false;
    }
    void removingALinkLeavesWhatItPointsTo() {
        QFETCH(bool, remote);
        DevcoreWindow w(DesktopType::fileTransfer, 5);
        QTemporaryDir peerRoot, localDir;
        configure(QJsonObject{{"platform", "Linux"}, {"files_root", peerRoot.path()}});
        // The same layout is built on the peer's root or in the local folder, depending on the
        // row.
        const QString root = remote ? peerRoot.path() : localDir.path();
        QVERIFY(QDir().mkpath(root + "/target/deeper"));
        QVERIFY(QDir().mkpath(root + "/d"));
        for (const char* name : {"/target/keep.txt", "/target/deeper/also.txt", "/d/own.txt"}) {
            QFile f(root + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("kept");
        }
        // Two links to a folder, one at top level and one inside d, plus one link to a file.
        QVERIFY(QFile::link(root + "/target", root + "/lnk"));
        QVERIFY(QFile::link(root + "/target", root + "/d/inner"));
        QVERIFY(QFile::link(root + "/target/keep.txt", root + "/flink"));

        FileSession session(w);
        FileModel& fm = *session.ffi->fileModel;
        QTRY_COMPARE_WITH_TIMEOUT(fm.remoteController->directory.value().path, QString("/"), 10000);
        QTRY_VERIFY(!fm.localController->directory.value().path.isEmpty());
        FileController& pane = remote ? *fm.remoteController : *fm.localController;
        // The peer's root is shown as "/", while the local pane shows its real absolute path.
        const QString shown = remote ? QString("/") : localDir.path();
        testawait::run(pane.openDirectory(shown));
        QCOMPARE(pane.directory.value().path, shown);
        QHash<QString, Entry> byName;
        for (const Entry& e : pane.directory.value().entries) byName.insert(e.name, e);
        QVERIFY(byName.value("target").isFolder());
        QVERIFY(byName.value("lnk").isFile());
        // A folder link is listed as a file of size 0.
        QCOMPARE(byName.value("lnk").size, 0);
        QVERIFY(byName.value("flink").isFile());
        // A file link is listed with its target's size: 4 bytes, the length of "kept".
        QCOMPARE(byName.value("flink").size, 4);

        // true for the local pane and false for the peer, matching SelectedItems elsewhere in this
        // file.
        SelectedItems items(!remote);
        items.add(byName.value("lnk"));
        items.add(byName.value("d"));
        testawait::run(pane.removeAction(items));
        // d must be gone entirely, not left behind as a dangling link.
        QTRY_VERIFY(!QFileInfo(root + "/d").exists() && !QFileInfo(root + "/d").isSymLink());
        QVERIFY(!QFileInfo(root + "/lnk").isSymLink());
        // The files reached through lnk and through d/inner survive, so neither link was followed
        // during removal.
        for (const char* name : {"/target/keep.txt", "/target/deeper/also.txt"}) QVERIFY2(QFile::exists(root + name), name);
        // flink was not selected and stays a link.
        QVERIFY(QFileInfo(root + "/flink").isSymLink());

        // A recursive read of the link itself is refused, not followed.
        QVERIFY(QFile::link(root + "/target", root + "/lnk2"));
        // Id 900 is passed as given. The path is peer-relative or local absolute, and the last
        // argument is true for the local side. Reading the link must throw rather than list the
        // folder it points to.
        QVERIFY_THROWS_EXCEPTION(std::exception, testawait::run(fm.fileFetcher->fetchDirectoryRecursive(
                                                     900, remote ? "/lnk2" : root + "/lnk2", !remote)));
        testawait::run(session.ffi->close());
    }
};

QTEST_MAIN(TestFileTransferDevcore)
#include "test_file_transfer_devcore.moc"
