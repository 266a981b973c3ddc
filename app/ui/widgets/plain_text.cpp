/*
 * Helpers that put outside text into labels, buttons and tooltips so it shows literally, plus an
 * audit that searches a widget tree for a known hostile text. audit fills a Walker with the start
 * of the hostile text in raw and "&"-doubled form, then visits the root and every widget under it.
 * The result counts the places that show the text and lists those where it would render as markup
 * or as a shortcut. startAuditFromEnvironment repeats the audit over all top-level windows on a
 * timer and logs each distinct fault once.
 */
#include "ui/widgets/plain_text.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QGroupBox>
#include <QLabel>
#include <QSet>
#include <QTabBar>
#include <QTextDocument>
#include <QTimer>

namespace plain_text {

QLabel* label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(parent);
    set(l, text);
    return l;
}

void set(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

QString forButton(const QString& text) {
    QString out = text;
    // replace works on the copy in place and returns it. For example, "a&b" becomes "a&&b", which
    // a button draws as "a&b" with no shortcut.
    return out.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString toolTip(const QString& text) {
    if (text.isEmpty()) return text;
    // The result is a rich-text paragraph with the special characters escaped, so Qt renders it
    // and the visible text is exactly the original.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

namespace {

struct Walker {
    QString head;        // the hostile text's beginning as written
    QString buttonHead;  // the same with "&" doubled
    Audit out;

    QString name(const QObject* o) const {
        return QStringLiteral("%1 '%2'").arg(QLatin1String(o->metaObject()->className()), o->objectName());
    }
    void fault(const QObject* o, const QString& what, const QString& text) {
        out.faults << QStringLiteral("%1 %2: %3").arg(name(o), what, text);
    }
    // A text that Qt draws as plain text but where "&" marks a shortcut.
    void mnemonicText(const QObject* o, const QString& what, const QString& text) {
        // The doubled form is checked first, because a text holding it went through forButton and
        // shows as written. A text that holds only the raw start is a fault only when that start
        // contains "&", since only then can it form a shortcut.
        if (text.contains(buttonHead)) {
            ++out.shown;
        } else if (text.contains(head)) {
            ++out.shown;
            if (head.contains(QLatin1Char('&'))) fault(o, what, text);
        }
    }
    void toolTip(const QObject* o, const QString& tip) {
        if (!tip.contains(head)) return;
        ++out.shown;
        // Only a tip that holds the raw start is checked; if Qt would take that tip for rich text,
        // the hostile tags render.
        if (Qt::mightBeRichText(tip)) fault(o, QStringLiteral("tooltip"), tip);
    }
    void visit(const QWidget* w) {
        toolTip(w, w->toolTip());
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            const QString text = label->text();
            if (text.contains(head)) {
                ++out.shown;
                // An AutoText label renders rich text exactly when Qt::mightBeRichText says so,
                // and a Markdown label interprets markup, so both count as rendering along with
                // RichText.
                const bool rich = label->textFormat() == Qt::RichText ||
                                  (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)) ||
                                  label->textFormat() == Qt::MarkdownText;
                if (rich) fault(w, QStringLiteral("label"), text);
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            mnemonicText(w, QStringLiteral("button"), button->text());
        } else if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                mnemonicText(w, QStringLiteral("tab"), tabs->tabText(i));
                toolTip(w, tabs->tabToolTip(i));
            }
        } else if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
            mnemonicText(w, QStringLiteral("group title"), box->title());
        }
        for (const QAction* action : w->actions()) {
            mnemonicText(action, QStringLiteral("action"), action->text());
            // A tooltip equal to the action's text is passed as empty, so the same text is not
            // counted a second time.
            toolTip(action, action->toolTip() == action->text() ? QString() : action->toolTip());
        }
    }
};

}  // namespace

Audit audit(const QWidget* root, const QString& hostile) {
    Walker walker;
    // A hostile text shorter than kHeadSize is used whole. An empty one ends the audit with zero
    // counts and no faults.
    walker.head = hostile.left(Audit::kHeadSize);
    walker.buttonHead = forButton(walker.head);
    if (!root || walker.head.isEmpty()) return walker.out;
    walker.visit(root);
    // findChildren searches recursively by default, so the root is visited first and then every
    // descendant widget once.
    for (const QWidget* w : root->findChildren<const QWidget*>()) walker.visit(w);
    return walker.out;
}

void startAuditFromEnvironment() {
    const QString hostile = qEnvironmentVariable("PALLISANT_PLAIN_TEXT_AUDIT");
    if (hostile.isEmpty() || !qApp) return;
    // Parenting the timer to the application keeps it running until the application is destroyed.
    // The set of logged faults is deleted together with the timer.
    auto* timer = new QTimer(qApp);
    auto* seen = new QSet<QString>;
    QObject::connect(timer, &QTimer::destroyed, [seen] { delete seen; });
    QObject::connect(timer, &QTimer::timeout, [hostile, seen] {
        for (const QWidget* top : QApplication::topLevelWidgets()) {
            for (const QString& f : audit(top, hostile).faults) {
                // The set persists across ticks, so a fault that stays on screen is logged only on
                // the tick where it first appears.
                if (seen->contains(f)) continue;
                seen->insert(f);
                qDebug().noquote() << "Failed the plain-text audit:" << f;
            }
        }
    });
    timer->start(500);
}

}  // namespace plain_text
