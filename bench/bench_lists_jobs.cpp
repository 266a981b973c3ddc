// The file-transfer job list (the job table, its item model and the list view with its
// delegate, shown in an offscreen window): one progress event on a 2,000-row list against the
// same on a 20-row list, and one event adding 1,000 jobs against one adding 100. Each timing
// runs the event and then the window's event loop until it is idle, so that the view's layout
// and its repaint are counted.
#include "bench_lists.h"

#include "foundation/clock.h"
#include "models/files/job_controller.h"
#include "ui/files/file_job_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A job table and its list in a shown window, as the file manager page has them.
struct JobListWindow {
    int counter = 0;
    JobController jobs{[] { return QUuid(); }, [] { return static_cast<Kestrine*>(nullptr); }, [this] { return ++counter; },
                       Clock::system()};
    QWidget window;
    FileJobList* list = nullptr;

    JobListWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        list = new FileJobList(jobs);
        layout->addWidget(list);
        window.resize(420, 720);
        window.show();
        settle();
    }
    static QList<Entry> entries(int n, int from) {
        QList<Entry> out;
        out.reserve(n);
        for (int i = 0; i < n; ++i) {
            Entry e;
            e.name = QStringLiteral("file-%1.bin").arg(from + i);
            e.path = QStringLiteral("/home/dev/outgoing/") + e.name;
            e.size = 1'000'000 + i;
            out.append(e);
        }
        return out;
    }
    void fill(int n) {
        jobs.addAll(entries(n, 0), false);
        settle();
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        settle();
    }
};

// Microseconds of one progress event on the last row of an n-row list (the row is in view),
// with the repaint that follows.
double progressEvent(int rows) {
    JobListWindow w;
    w.fill(rows);
    const int id = w.jobs.jobTable.at(rows - 1).id;
    std::vector<double> times;
    QElapsedTimer t;
    for (int i = 0; i < 300; ++i) {
        const QJsonObject evt{{"id", QString::number(id)}, {"file_num", "0"}, {"speed", QString::number(1000.0 + i)},
                              {"finished_size", QString::number(i * 1000)}};
        t.start();
        w.jobs.tryUpdateJobProgress(evt);
        settle();
        times.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    return median(times);
}

// Microseconds of one event that adds n jobs to an empty list, with its layout and repaint.
double addEvent(int n) {
    std::vector<double> times;
    for (int round = 0; round < 9; ++round) {
        JobListWindow w;
        const QList<Entry> entries = JobListWindow::entries(n, 0);
        QElapsedTimer t;
        t.start();
        w.jobs.addAll(entries, false);
        settle();
        times.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    return median(times);
}

}  // namespace

std::vector<ListFigure> jobListFigures() {
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    // Warm up the pictures, fonts and the allocator once.
    progressEvent(20);
    addEvent(100);
    ListFigure progress{"progress event, 2000-row job list against 20 rows"};
    ListFigure adding{"one event adding 1000 jobs against one adding 100"};
    // Interleaved, so that a busy moment of the machine touches both sides alike.
    std::vector<double> big, small, many, few;
    for (int round = 0; round < 3; ++round) {
        small.push_back(progressEvent(20));
        big.push_back(progressEvent(2000));
        few.push_back(addEvent(100));
        many.push_back(addEvent(1000));
    }
    qInstallMessageHandler(previous);
    progress.value = median(big);
    progress.baseline = median(small);
    progress.goal = 2.0;
    adding.value = median(many);
    adding.baseline = median(few);
    adding.goal = 12.0;
    return {progress, adding};
}
