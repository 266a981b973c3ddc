#pragma once
// The wrapper that blocks a page while the computer is controlled remotely.

#include "foundation/observable.h"
#include "foundation/spawn.h"
#include "ui/pictures.h"

#include <QDebug>
#include <QPointer>

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class QLabel;
class WindowContext;

// ---- Blocking wrapper ----

// Holds a page's content and keeps it from taking input while the block flag is set: the content
// cannot take the keyboard focus, and with the mask a black layer at 50 % covers it and takes the
// pointer. A pointer entering runs the blocking test; leaving clears the flag at once.
class RemoteBlock : public QWidget {
    Q_OBJECT
public:
    using Test = std::function<QCoro::Task<bool>()>;
    RemoteBlock(Observable<bool>* block, QWidget* child, bool mask, Test use = {}, QWidget* parent = nullptr);
    ~RemoteBlock() override;
    QWidget* child() const { return _child; }
    QWidget* maskLayer() const { return _mask; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    QPointer<Observable<bool>> _block;
    QPointer<QWidget> _child;
    QWidget* _mask = nullptr;
    Test _use;
};

QWidget* buildRemoteBlock(Observable<bool>* block, QWidget* child, bool mask, RemoteBlock::Test use = {});
