// Long lists update by the row: each figure compares the same event on a large and a small list,
// in one run. Build in a Release tree and run build-rel/bin/bench_lists.
#include "bench_lists.h"

#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/cm/chat_model.h"
#include "models/cm/cm_file_model.h"
#include "models/session/model.h"
#include "ui/cm/chat_page.h"
#include "ui/cm/file_transfer_log_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 101;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Lets the window do what the event left for it: layouts, repaints.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Times `step` on the large and on the small case in turns, so that both see the same machine,
// and gives the medians in microseconds.
ListFigure compare(const char* what, double goal, const std::function<void()>& large, const std::function<void()>& small) {
    std::vector<double> big, little;
    QElapsedTimer t;
    for (int i = 0; i < kRounds; ++i) {
        t.start();
        large();
        settle();
        big.push_back(double(t.nsecsElapsed()) / 1000.0);
        t.start();
        small();
        settle();
        little.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    return ListFigure{what, median(big), median(little), goal};
}

QString compact(const QJsonValue& v) {
    return v.isArray() ? QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact))
                       : QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

QJsonObject job(int id, qint64 finished) {
    return QJsonObject{{"connId", 1}, {"id", id}, {"path", QString("C:/Users/Tecnico/Fotos/foto%1.jpg").arg(id)},
                       {"isRemote", true}, {"totalSize", 1 << 30}, {"finishedSize", finished}, {"transferred", finished}};
}

// The connection manager's file log of one client with `rows` jobs, shown.
struct FileLog {
    CmFileModel model;
    FileTransferLogPage page{model};
    int rows;
    qint64 finished = 0;

    explicit FileLog(int n) : rows(n) {
        model.updateCurrentClientId(1);
        settle();
        QJsonArray all;
        for (int i = 1; i <= rows; ++i) all.append(job(i, 0));
        model.onFileTransferLog({{"transfer", compact(all)}});
        page.resize(320, 520);
        page.show();
        settle();
    }
    // A progress event of the newest job, the one in view.
    void progress() {
        finished += 4096;
        model.onFileTransferLog({{"transfer", compact(job(rows, finished))}});
    }
};

// The chat page of a thread of `messages` messages, shown.
struct Chat {
    WindowContext ctx;
    ChatModel model{nullptr};
    std::unique_ptr<ChatPage> page;
    int sent = 0;

    explicit Chat(int messages) {
        model.changeCurrentKey(MessageKey(QStringLiteral("123456789"), 5));
        for (int i = 0; i < messages; ++i) model.send(text());
        page = std::make_unique<ChatPage>(ctx, &model, ChatPageType::desktopCM);
        page->resize(400, 490);
        page->show();
        settle();
    }
    QString text() { return QStringLiteral("Mensagem %1: pode verificar a impressora do segundo andar?").arg(++sent); }
    void append() { model.send(text()); }
};

}  // namespace

std::vector<ListFigure> cmListFigures() {
    std::vector<ListFigure> figures;
    {
        FileLog large(2000), small(20);
        figures.push_back(compare("progress event, 2000-row incoming file log against 20 rows", 2.0, [&] { large.progress(); },
                                  [&] { small.progress(); }));
    }
    {
        // Every card's fixed texts come from the core once; later progress events ask for none.
        int calls = 0;
        setCoreTranslator([&calls](const QString& name, const QString&) {
            ++calls;
            return name;
        });
        FileLog log(200);
        log.progress();
        settle();
        calls = 0;
        constexpr int kEvents = 100;
        for (int i = 0; i < kEvents; ++i) {
            log.progress();
            log.page.repaint();
        }
        setCoreTranslator({});
        figures.push_back(ListFigure{"core translate calls per progress event of the file log", double(calls) / kEvents, 0, 0, true});
    }
    {
        Chat large(1000), small(10);
        figures.push_back(compare("message appended, 1000-message chat against 10 messages", 2.0, [&] { large.append(); },
                                  [&] { small.append(); }));
    }
    return figures;
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::vector<ListFigure> figures = jobListFigures();
    for (const ListFigure& f : cmListFigures()) figures.push_back(f);
    int missed = 0;
    for (const ListFigure& f : figures) {
        if (f.count) {
            const bool ok = f.value <= f.goal;
            if (!ok) ++missed;
            std::printf("%-60s %10.2f (goal <= %.0f)%s\n", f.what, f.value, f.goal, ok ? "" : "   MISSED");
            continue;
        }
        const double ratio = f.baseline > 0 ? f.value / f.baseline : 0;
        const bool ok = ratio <= f.goal;
        if (!ok) ++missed;
        std::printf("%-60s %10.1f us against %10.1f us   ratio %.2fx (goal <= %.1fx)%s\n", f.what, f.value, f.baseline,
                    ratio, f.goal, ok ? "" : "   MISSED");
    }
    return missed == 0 ? 0 : 1;
}
