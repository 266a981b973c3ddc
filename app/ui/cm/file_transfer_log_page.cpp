#include "ui/cm/file_transfer_log_page.h"

#include "foundation/common.h"
#include "foundation/translate.h"
#include "models/cm/cm_file_model.h"
#include "ui/pictures.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTransform>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The connection manager's dark scheme.
const QColor kBackground(0x11, 0x13, 0x18);
const QColor kCard(0x1C, 0x21, 0x2A);
const QColor kText(0xF5, 0xF7, 0xFA);
const QColor kHint(0x9A, 0xA1, 0xAD);
const QColor kAccent(0xF4, 0xC4, 0x30);
const QColor kTrack(0x2D, 0x33, 0x40);

QPixmap tinted(const QString& asset, int size, const QColor& color, qreal turn = 0) {
    QPixmap pm = svgColor(renderSvg(asset, size), color);
    if (turn != 0) pm = pm.transformed(QTransform().rotate(turn));
    return pm;
}

// A rounded bar filled to a share, with the percentage centred on it.
class ProgressBar : public QWidget {
public:
    explicit ProgressBar(double share, QWidget* parent = nullptr) : QWidget(parent), _share(std::clamp(share, 0.0, 1.0)) {
        setFixedHeight(16);
        setObjectName(QStringLiteral("cmFileLogProgress"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath track;
        track.addRoundedRect(r, 8, 8);
        p.fillPath(track, kTrack);
        if (_share > 0) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(r.left(), r.top(), std::max(16.0, r.width() * _share), r.height()), 8, 8);
            p.fillPath(fill, kAccent);
        }
        QFont f = font();
        f.setPointSizeF(8);
        f.setBold(true);
        p.setFont(f);
        p.setPen(_share > 0.5 ? kBackground : kText);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("%1%").arg(std::lround(_share * 100)));
    }

private:
    double _share;
};

QLabel* secondary(const QString& text) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(kHint.name()));
    return l;
}

QWidget* actionLabel(CmFileAction action) {
    auto* box = new QWidget;
    box->setFixedWidth(50);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QString asset, text;
    qreal turn = 0;
    switch (action) {
    case CmFileAction::none: return box;
    case CmFileAction::remoteToLocal: asset = ":/assets/arrow.svg"; text = translate("Send"); break;
    case CmFileAction::localToRemote: asset = ":/assets/arrow.svg"; text = translate("Receive"); turn = 180; break;
    case CmFileAction::remove: asset = ":/assets/file_delete.svg"; text = translate("Delete"); break;
    case CmFileAction::createDir: asset = ":/assets/folder_new.svg"; text = translate("Create Folder"); break;
    case CmFileAction::rename: asset = ":/assets/file_move.svg"; text = translate("Rename"); break;
    }
    auto* icon = new QLabel;
    icon->setPixmap(tinted(asset, 22, kAccent, turn));
    icon->setAlignment(Qt::AlignCenter);
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(kText.name()));
    column->addWidget(icon);
    column->addWidget(label);
    return box;
}

QWidget* card(const CmFileLog& row) {
    auto* c = new QFrame;
    c->setObjectName(QStringLiteral("cmFileLogCard"));
    c->setStyleSheet(QStringLiteral("#cmFileLogCard { background: %1; border-radius: 8px; }").arg(kCard.name()));
    auto* rowLayout = new QHBoxLayout(c);
    rowLayout->setContentsMargins(8, 8, 10, 8);
    rowLayout->setSpacing(8);
    rowLayout->addWidget(actionLabel(row.action), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* path = new QLabel(row.path);
    path->setObjectName(QStringLiteral("cmFileLogPath"));
    path->setWordWrap(true);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setStyleSheet(QStringLiteral("color: %1;").arg(kText.name()));
    column->addWidget(path);
    const bool running = row.state == JobState::inProgress;
    if (row.totalSize > 0)
        column->addWidget(secondary(translate("Total") + QStringLiteral(" ") + readableFileSize(double(row.totalSize))));
    if (row.totalSize > 0 && running)
        column->addWidget(secondary(translate("Speed") + QStringLiteral(" ") + readableFileSize(row.speed) + QStringLiteral("/s")));
    if ((row.action == CmFileAction::remoteToLocal || row.action == CmFileAction::localToRemote) && !running) {
        QLabel* state = secondary(translate(row.display()));
        state->setObjectName(QStringLiteral("cmFileLogState"));
        column->addWidget(state);
    }
    if (row.totalSize > 0 && running) column->addWidget(new ProgressBar(double(row.finishedSize) / double(row.totalSize)));
    rowLayout->addLayout(column, 1);
    return c;
}

}  // namespace

FileTransferLogPage::FileTransferLogPage(CmFileModel& model, QWidget* parent) : QWidget(parent), _model(&model) {
    setObjectName(QStringLiteral("cmFileLog"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    connect(&model.currentJobTable, &ObservableBase::changed, this, &FileTransferLogPage::rebuild);
    rebuild();
}

void FileTransferLogPage::rebuild() {
    if (_content) {
        _layout->removeWidget(_content);
        _content->deleteLater();
        _content = nullptr;
    }
    if (!_model) return;
    const QList<CmFileLog> rows = _model->currentJobTable.items();
    if (rows.isEmpty()) {
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("cmFileLogEmpty"));
        auto* column = new QVBoxLayout(empty);
        column->addStretch(1);
        auto* icon = new QLabel;
        icon->setPixmap(tinted(QStringLiteral(":/assets/transfer.svg"), 40, kHint));
        icon->setAlignment(Qt::AlignCenter);
        auto* text = new QLabel(translate(QStringLiteral("No transfers in progress")));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        QFont f = text->font();
        f.setPointSizeF(f.pointSizeF() * 1.2);
        text->setFont(f);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(kText.name()));
        column->addWidget(icon);
        column->addSpacing(8);
        column->addWidget(text);
        column->addStretch(1);
        _content = empty;
    } else {
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("cmFileLogList"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; } QScrollArea > QWidget > QWidget { background: %1; }")
                                  .arg(kBackground.name()));
        auto* list = new QWidget;
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(5);
        for (const CmFileLog& row : rows) column->addWidget(card(row));
        column->addStretch(1);
        scroll->setWidget(list);
        _content = scroll;
    }
    _layout->addWidget(_content);
}
