#pragma once
// Checks that a screen shows text from outside as written: build the screen with kHostile (or a
// text that begins like it) in every name from outside, then
//   QVERIFY_PLAIN_TEXT(widget, kHostile, 2);  // at least two places show it, none renders it
// Each fault names the widget and the text (plain_text::audit).

#include "ui/widgets/plain_text.h"

#include <QString>
#include <QTest>
#include <QWidget>

namespace plain_text_check {

// Tags that render and a "&" that would make a shortcut.
inline const QString kHostile = QStringLiteral("&<b>Hostile</b> & <i>co</i><img src=x>");

// An empty text when `root` shows `hostile` in at least `minShown` places and renders it in none;
// else what went wrong.
inline QString problems(const QWidget* root, const QString& hostile, int minShown) {
    const plain_text::Audit a = plain_text::audit(root, hostile);
    QStringList out = a.faults;
    if (a.shown < minShown) out << QStringLiteral("shown in %1 places, expected at least %2").arg(a.shown).arg(minShown);
    return out.join(QLatin1Char('\n'));
}

}  // namespace plain_text_check

#define QVERIFY_PLAIN_TEXT(root, hostile, minShown)                                             \
    do {                                                                                         \
        const QString problems_ = plain_text_check::problems((root), (hostile), (minShown));     \
        QVERIFY2(problems_.isEmpty(), qPrintable(problems_));                                    \
    } while (0)
