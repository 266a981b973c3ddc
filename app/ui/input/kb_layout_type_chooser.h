#pragma once
// "Select local keyboard type": two pictures (ISO and not ISO keyboards) side by side, each with
// its radio button; the choice is stored by the core and mirrored in the window's KBLayoutType.

#include "foundation/observable.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class OverlayDialogManager;
class QRadioButton;
class WindowContext;

// Stores a type; returns whether the core now holds it.
using KBLayoutChangeHandler = std::function<QCoro::Task<bool>(QString type)>;

// The picture of one choice, framed while its type is the chosen one.
class KBImage : public QWidget {
    Q_OBJECT
public:
    KBImage(QString type, int width, Observable<QString>* chosen, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool highlighted() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _type;
    int _width;
    QPointer<Observable<QString>> _chosen;
};

// One choice: the picture above a radio button with the type's text.
class KBChooser : public QWidget {
    Q_OBJECT
public:
    KBChooser(QString type, int imageWidth, Observable<QString>* chosen, KBLayoutChangeHandler onChange,
              QWidget* parent = nullptr);
    QString type() const { return _type; }
    QRadioButton* radio() const { return _radio; }
    KBImage* image() const { return _image; }
    // What pressing the picture, the row or the radio does.
    QCoro::Task<> choose();

private:
    void refresh();
    QString _type;
    QPointer<Observable<QString>> _chosen;
    KBLayoutChangeHandler _onChange;
    KBImage* _image = nullptr;
    QRadioButton* _radio = nullptr;
};

// The dialog body: "ISO" and "Not ISO" separated by a vertical divider.
class KBLayoutTypeChooser : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 200;
    static constexpr int kDividerWidth = 4;
    static constexpr int kImageWidth = 176;

    KBLayoutTypeChooser(Observable<QString>* chosen, KBLayoutChangeHandler onChange, QWidget* parent = nullptr);
    KBChooser* choice(const QString& type) const;

private:
    QList<KBChooser*> _choices;
};

// Opens the dialog for the local platform (the title names it) through the dialog manager.
QCoro::Task<> showKBLayoutTypeChooser(WindowContext& ctx, QString localPlatform, OverlayDialogManager& dialogs);
// Asks once: only for a peer that needs the type and only while the core holds no known type.
QCoro::Task<> showKBLayoutTypeChooserIfNeeded(WindowContext& ctx, QString peerPlatform, OverlayDialogManager& dialogs);
