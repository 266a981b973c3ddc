// Long lists update by the row: each figure compares the same event on a large and a small list,
// in one run. Build in a Release tree and run build-rel/bin/bench_lists.
#include "bench_lists.h"

#include <QApplication>
#include <cstdio>

std::vector<ListFigure> cmListFigures() { return {}; }

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::vector<ListFigure> figures = jobListFigures();
    for (const ListFigure& f : cmListFigures()) figures.push_back(f);
    int missed = 0;
    for (const ListFigure& f : figures) {
        const double ratio = f.baseline > 0 ? f.value / f.baseline : 0;
        const bool ok = ratio <= f.goal;
        if (!ok) ++missed;
        std::printf("%-60s %10.1f us against %10.1f us   ratio %.2fx (goal <= %.1fx)%s\n", f.what, f.value, f.baseline,
                    ratio, f.goal, ok ? "" : "   MISSED");
    }
    return missed == 0 ? 0 : 1;
}
