#pragma once
// The toast: a short text in a rounded bubble near the bottom of a window, shown as an overlay
// entry that lets the pointer through. Each toast stays its own 3 seconds (on the window's
// clock); toasts shown in quick succession lie on top of one another. An error toast is drawn
// in red.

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

private:
    QFont bubbleFont() const;
    QString _text;
    bool _error = false;
};

// Shows the toast over the window of the context. Without a window it does nothing.
void showToast(WindowContext* ctx, const QString& text, bool error = false);
// Shows the toast over the window that holds `widget`.
void showToast(QWidget* widget, const QString& text, bool error = false);
