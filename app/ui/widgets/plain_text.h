#pragma once
// Text from outside (a peer, a server, a plugin, a file name) shown as it is written: never as
// rich text, never with a "&" taken for a keyboard shortcut. Labels get Qt::PlainText, button and
// tab texts their "&" doubled, tooltips an escaped rich text (a plain tooltip would render tags).

#include <QString>

class QLabel;
class QWidget;

namespace plain_text {

// A label that shows `text` as written.
QLabel* label(const QString& text, QWidget* parent = nullptr);
// Sets `text` on `label` as written.
void set(QLabel* label, const QString& text);
// A button's or tab's text that shows as written ("&" doubled).
QString forButton(const QString& text);
// A tooltip that shows as written; the empty text stays empty (no tooltip).
QString toolTip(const QString& text);

}  // namespace plain_text

#include <QStringList>

namespace plain_text {

// What a walk over a widget tree found of a hostile text (one with tags and "&", as a peer or a
// server could send): how many places show it, and each place that shows it so that it renders
// (a label not in Qt::PlainText that would take it for rich text, a button, tab or action whose
// "&" makes a shortcut, a tooltip that renders its tags). A place counts when its text holds the
// hostile text's first `kHeadSize` characters, so elided texts count too.
struct Audit {
    static constexpr int kHeadSize = 6;
    int shown = 0;
    QStringList faults;  // "<class> '<object name>': <text>"
};
Audit audit(const QWidget* root, const QString& hostile);

// With the environment variable PALLISANT_PLAIN_TEXT_AUDIT set to a hostile text, every window
// of the process is audited twice a second and each new fault is logged once as
// "Failed the plain-text audit: ..." (the hostile run of scripts/fault-run reads it).
void startAuditFromEnvironment();

}  // namespace plain_text
