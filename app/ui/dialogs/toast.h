#pragma once
// The toast: a short text in a rounded bubble near the bottom of a window, shown as an overlay
// entry that lets the pointer through. Each toast stays its own 3 seconds (on the window's
// clock); toasts shown in quick succession lie on top of one another.

#include <QString>
#include <QWidget>

class WindowContext;

inline constexpr qint64 kToastDurationMs = 3000;

class ToastEntry : public QWidget {
    Q_OBJECT
public:
    explicit ToastEntry(const QString& text, QWidget* parent = nullptr);
    QString text() const { return _text; }
    // The bubble's rectangle inside the entry.
    QRect bubbleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont bubbleFont() const;
    QString _text;
};

// Shows the toast over the window of the context. Without a window it does nothing.
void showToast(WindowContext* ctx, const QString& text);
// Shows the toast over the window that holds `widget`.
void showToast(QWidget* widget, const QString& text);
