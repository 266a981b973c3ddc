/*
 * Builds the About tab. build() places an empty holder in the page column and starts fill() as a
 * detached task. fill() asks the core for the version, the build date and the fingerprint, one
 * after another, and only then adds a card with three selectable lines and an edition box marked
 * by a painted shield. The window context and the holder are held as QPointers and checked after
 * every await, so if either is destroyed while a query is pending, the task ends without touching
 * it.
 */
#include "ui/settings/settings_about.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "ui/settings/settings_rows.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The shield of the edition box, in the accent colour.
class ShieldIcon : public QWidget {
public:
    // The paint coordinates below assume exactly this 22 by 22 size.
    ShieldIcon() { setFixedSize(22, 22); }

protected:
    // Fills a shield with the accent colour and then strokes a check mark over it. The shield has
    // its apex at the top centre and straight shoulders down to 18% of the height. Two mirrored
    // cubic curves then meet at the bottom centre.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The shape spans x 2 to 20 and y 1 to 21 inside the 22 by 22 widget. The shoulders sit at
        // y = 1 + 20 × 0.18 = 4.6.
        const QRectF r(2, 1, 18, 20);
        QPainterPath shield;
        shield.moveTo(r.center().x(), r.top());
        shield.lineTo(r.right(), r.top() + r.height() * 0.18);
        shield.cubicTo(r.right(), r.top() + r.height() * 0.62, r.center().x() + 4, r.bottom() - 2, r.center().x(), r.bottom());
        shield.cubicTo(r.center().x() - 4, r.bottom() - 2, r.left(), r.top() + r.height() * 0.62, r.left(),
                       r.top() + r.height() * 0.18);
        // Joins the left shoulder back to the apex, so the fill covers the whole outline.
        shield.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(settings_scheme::kAccent);
        p.drawPath(shield);
        QPainterPath tick;
        tick.moveTo(r.left() + 5, r.top() + 10);
        tick.lineTo(r.left() + 8, r.top() + 13);
        tick.lineTo(r.left() + 13.5, r.top() + 7);
        // The brush is cleared after the pen is set, so the tick is stroked only and never filled.
        p.setPen(QPen(settings_scheme::kOnAccent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
};

}  // namespace

AboutSettingsTab::AboutSettingsTab(WindowContext& ctx, QWidget* parent) : SettingsTabPage(ctx, parent) {
    setObjectName(QStringLiteral("settingsAbout"));
}

// The holder has zero margins; fill() later adds the card into it.
void AboutSettingsTab::build(QVBoxLayout* column) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("aboutHolder"));
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(holder);
    // build() returns at once; the rows appear only after all three answers arrive.
    spawn(fill(holder), QStringLiteral("read the program facts"));
}

QCoro::Task<> AboutSettingsTab::fill(QPointer<QWidget> holder) {
    // After this point the task reads only its locals, never members of the tab. This matters
    // because the tab may be gone by the time an await resumes.
    QPointer<WindowContext> ctx = _ctx;
    if (!ctx) co_return;
    QString version, buildDate, fingerprint;
    try {
        version = co_await ctx->core().mainGetVersion();
        // Checked between queries because the window context can be destroyed while a query is
        // suspended.
        if (!ctx) co_return;
        buildDate = co_await ctx->core().mainGetBuildDate();
        if (!ctx) co_return;
        fingerprint = co_await ctx->core().mainGetFingerprint();
    } catch (...) {
        // Any exception from the three queries leaves the holder empty and the tab blank.
        qDebug().noquote() << "Failed to read the program facts:" << currentExceptionText();
        co_return;
    }
    // The holder can be destroyed while the queries run, for example when the page is built again.
    if (!holder) co_return;
    auto* card = new SettingsCard(QStringLiteral("Sobre Pallisant Remote"));
    card->title()->setText(QStringLiteral("Sobre Pallisant Remote"));
    // Each line reads as the translated label, ": " and the value, for example "Version: "
    // followed by what the core returned.
    auto line = [](const QString& label, const QString& value, const char* name) {
        auto* l = settingsText(translate(label) + QStringLiteral(": ") + value, /*selectable=*/true);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    card->addRow(line(QStringLiteral("Version"), version, "aboutVersion"));
    card->addRow(line(QStringLiteral("Build Date"), buildDate, "aboutBuildDate"));
    card->addRow(line(QStringLiteral("Fingerprint"), fingerprint, "aboutFingerprint"));

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("aboutEditionBox"));
    // The object-name selector limits the background and border to the frame itself, so the labels
    // inside it are not styled.
    box->setStyleSheet(QStringLiteral("QFrame#aboutEditionBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                           .arg(settings_scheme::kBox.name(), settings_scheme::kDivider.name()));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 18, 14, 18);
    row->setSpacing(12);
    // Top alignment keeps the shield level with the first line of text.
    row->addWidget(new ShieldIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = settingsText(QStringLiteral("Pallisant Monitoring"), true);
    name->setStyleSheet(QStringLiteral("font-weight: bold; color: white;"));
    texts->addWidget(name);
    texts->addWidget(settingsText(QStringLiteral("Cliente de acesso remoto para suporte assistido."), true, true));
    // The stretch factor 1 gives the text column all the width left beside the shield.
    row->addLayout(texts, 1);
    card->rows()->addSpacing(10);
    card->addRow(box);
    holder->layout()->addWidget(card);
}
