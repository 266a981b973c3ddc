/*
 * Shows the recent peers as self-drawn rows in an overlay dialog and keeps an ordered choice of
 * peer ids. A shared Choice holds the chosen ids in the order they were tapped and the rows now
 * shown. Each toggle renumbers every live row from that list. The dialog builder makes fresh
 * widgets each time it runs, registers its rows with the Choice and gives them their current
 * places, so a rebuilt dialog keeps the selection. installPeerPicker registers
 * showPeerSelectionDialog with the window's NativeUiHandler.
 */
#include "ui/plugins/peer_selection_dialog.h"

#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "ui/pictures.h"
#include "ui/theme.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/overlay_dialog_manager.h"

#include <QDebug>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

PeerSelectionRow::PeerSelectionRow(RecentPeer peer, QWidget* parent) : QWidget(parent), _peer(std::move(peer)) {
    setObjectName(QStringLiteral("peerSelectionRow"));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void PeerSelectionRow::setChoice(int place) {
    _place = place;
    update();
}

// The box is inset 2.5 px top and bottom, so neighbouring rows have a gap. A chosen row gets a
// primary tint (alpha 0.28 on dark themes, 0.14 on light ones) and a 1 px outline; the hover fill
// shows only on rows that are not chosen.
void PeerSelectionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData& theme = MyTheme::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5);
    QColor fill = Qt::transparent;
    if (_place > 0) {
        fill = theme.primary;
        fill.setAlphaF(theme.dark ? 0.28 : 0.14);
    } else if (_hover) {
        fill = theme.hover;
    }
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    p.fillPath(path, fill);
    if (_place > 0) {
        p.setPen(QPen(theme.primary, 1));
        p.drawPath(path);
    }
    const int picture = 34;
    // Example for a 420 px row: the icon spans x 10 to 43, the text starts at 55, and it is 420 -
    // 43 - 12 - 22 - 20 = 323 px wide, leaving room for the badge.
    const QRect icon(int(box.left()) + 10, (height() - picture) / 2, picture, picture);
    p.drawPixmap(icon, getPlatformImage(_peer.platform, picture));
    QFont f = font();
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(theme.textColor);
    const int badge = 22;
    const QRect textRect(icon.right() + 12, 0, width() - icon.right() - 12 - badge - 20, height());
    const QString label = _peer.alias.isEmpty() ? _peer.id : _peer.alias;
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(label, Qt::ElideRight, textRect.width()));
    // The badge is a 22 px primary circle, 12 px from the right edge, with the row's place in the
    // order.
    if (_place > 0) {
        const QRectF dot(width() - badge - 12, (height() - badge) / 2.0, badge, badge);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.primary);
        p.drawEllipse(dot);
        f.setPixelSize(12);
        f.setBold(true);
        p.setFont(f);
        p.setPen(theme.onPrimary);
        p.drawText(dot, Qt::AlignCenter, QString::number(_place));
    }
}

// A release counts only inside the row, so dragging off it cancels the tap.
void PeerSelectionRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped();
}

void PeerSelectionRow::enterEvent(QEnterEvent*) {
    _hover = true;
    update();
}

void PeerSelectionRow::leaveEvent(QEvent*) {
    _hover = false;
    update();
}

namespace {

// The choice of one open picker.
struct Choice {
    QStringList ids;
    QList<QPointer<PeerSelectionRow>> rows;
    // Removing an id moves every later id up one place. For example, with [a, b, c], tapping a
    // gives [b, c], and the rows then show b = 1, c = 2, a = 0 (indexOf gives -1). Rows already
    // destroyed are skipped.
    void toggle(const QString& id) {
        if (ids.contains(id)) ids.removeAll(id);
        else ids.append(id);
        for (const auto& row : rows)
            if (row) row->setChoice(int(ids.indexOf(row->peer().id)) + 1);
    }
};

// Waits for the dialog and drops its result; the ids reach the request only through submit in
// confirm.
QCoro::Task<> ignore(QCoro::Task<DialogResult<bool>> shown) { co_await std::move(shown); }

}  // namespace

void showPeerSelectionDialog(WindowContext& ctx, QList<RecentPeer> peers, std::function<void(QStringList)> submit) {
    FFI* ffi = globalFFI(ctx);
    // Without the global bundle there are no dialogs to show on, so nothing is shown and submit is
    // never called.
    if (!ffi) {
        qDebug().noquote() << "Failed to show the peer picker: the window has no model bundle";
        return;
    }
    // Shared by the builder, every row's tap handler and confirm, so the choice lives as long as
    // any of them.
    auto choice = std::make_shared<Choice>();
    OverlayDialogManager::Builder<bool> builder = [peers, submit, choice](DialogController<bool> c) -> QWidget* {
        auto* title = new QLabel(translate(QStringLiteral("Select a peer")));
        title->setObjectName(QStringLiteral("peerSelectionTitle"));
        QFont tf = title->font();
        tf.setPixelSize(20);
        title->setFont(tf);

        auto* list = new QWidget;
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The builder can run again. Rows from an earlier run are dropped from the list, and each
        // new row takes its place from the ids already chosen.
        choice->rows.clear();
        for (const RecentPeer& peer : peers) {
            auto* row = new PeerSelectionRow(peer, list);
            row->setChoice(int(choice->ids.indexOf(peer.id)) + 1);
            choice->rows.append(row);
            // The row is the connection's context, so the handler ends with the row.
            QObject::connect(row, &PeerSelectionRow::tapped, row, [choice, id = peer.id] { choice->toggle(id); });
            column->addWidget(row);
        }
        column->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("peerSelectionList"));
        scroll->setWidget(list);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedHeight(300);
        scroll->setMinimumWidth(420);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));

        // The ids are copied before the dialog closes. The isOpen check makes OK and Enter submit
        // at most once between them.
        auto confirm = [c, submit, choice] {
            if (!c.isOpen()) return;
            const QStringList ids = choice->ids;
            c.close(true);
            if (submit) submit(ids);
        };
        auto* cancel = dialogButton(QStringLiteral("Cancel"), [c] { c.close(); }, DialogButtonOptions{{}, true, {}, {}});
        cancel->setObjectName(QStringLiteral("peerSelectionCancel"));
        auto* ok = dialogButton(QStringLiteral("OK"), confirm);
        ok->setObjectName(QStringLiteral("peerSelectionOk"));

        CustomAlertDialog::Params params;
        params.title = title;
        params.content = scroll;
        params.actions = QList<QWidget*>{cancel, ok};
        // 500 px caps the content; the list's 420 px minimum matches a row's size hint.
        params.contentMaxWidth = 500;
        params.onSubmit = confirm;
        params.onCancel = [c] { c.close(); };
        auto* dialog = new CustomAlertDialog(params);
        dialog->setObjectName(QStringLiteral("peerSelectionDialog"));
        return dialog;
    };
    spawn(ignore(dialogsOf(*ffi).show<bool>(std::move(builder))), QStringLiteral("show the peer picker"));
}

// After this call, every peer-picker request of the window's native interface opens this dialog.
void installPeerPicker(WindowContext& ctx) {
    NativeUiHandler::of(ctx).setPeerPicker(&showPeerSelectionDialog);
}
