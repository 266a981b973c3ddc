/*
 * Filters the fake window's recorded calls by their first word, and gives the fake folder picker a
 * counted, preset answer.
 */
#include "host_fakes.h"

QStringList FakeWindowControl::callsOf(const QString& word) const {
    QStringList out;
    for (const QString& c : calls)
        if (c == word || c.startsWith(word + QLatin1Char(' '))) out << c;
    return out;
}

QCoro::Task<std::optional<QString>> FakeFolderPicker::pickFolder(QObject*, QString, QString) {
    ++asked;
    co_return answer;
}
