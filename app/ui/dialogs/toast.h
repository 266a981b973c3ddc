#pragma once
// The toast: a short text in a rounded bubble near the bottom of a window, shown as an overlay
// entry that lets the pointer through. Each toast stays its own 3 seconds (on the window's
// clock); toasts shown in quick succession lie on top of one another. An error toast is drawn
// in red.
//
// A widget marked with keepClearOfToasts (a banner at the foot of a page) is never covered: while
// it is shown, a toast that would lie over it stands just above it instead, and follows it when
// it moves.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class WindowContext;

inline constexpr qint64 kToastDurationMs = 3000;

class ToastEntry : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned kErrorBackground = 0xF0C62828;
    static constexpr unsigned kErrorText = 0xFFFFFFFF;

    explicit ToastEntry(const QString& text, bool error = false, QWidget* parent = nullptr);
    QString text() const { return _text; }
    bool isError() const { return _error; }
    // The bubble's rectangle inside the entry.
    QRect bubbleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFont bubbleFont() const;
    // The marked widgets of the window the toast is on, watched for moves from then on.
    void watchKeptClear();
    // The bubble's place changed: the mask and the picture follow.
    void relayout();
    QString _text;
    bool _error = false;
    bool _watching = false;
    QList<QPointer<QWidget>> _keptClear;
};

// Marks `widget` as one that toasts keep clear of.
void keepClearOfToasts(QWidget* widget);

// Shows the toast over the window of the context. Without a window it does nothing.
void showToast(WindowContext* ctx, const QString& text, bool error = false);
// Shows the toast over the window that holds `widget`.
void showToast(QWidget* widget, const QString& text, bool error = false);
