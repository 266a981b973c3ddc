#pragma once
// The program's own popup menu: entries on a card inside the window (an overlay entry, never an
// operating-system window), opened and closed without any transition, exactly as wide as its
// widest entry, placed at the anchor's top-left corner (top-right in right-to-left text) and
// moved back inside the window when it would leave it, with no margin beyond the window's
// insets. The file manager's menus use it; the remote tab's menu uses its body alone.

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QMenu;
class QVBoxLayout;

// An entry of the menu: a press runs `onTap`, then closes the menu without a value.
class PopupMenuItem : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::function<void()> onTap;
        bool enabled = true;
        int height = 20;
        std::optional<QMargins> padding;  // default 16 left and right
        QWidget* child = nullptr;
    };
    explicit PopupMenuItem(Params params, QWidget* parent = nullptr);
    // An entry showing a text.
    static PopupMenuItem* text(const QString& text, std::function<void()> onTap = {});

    void handleTap();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Params _params;
    bool _hover = false;
};

// A horizontal divider line of the given height (the in-session menus use 12).
class PopupMenuDivider : public QWidget {
    Q_OBJECT
public:
    explicit PopupMenuDivider(int height = 16, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(0, _height); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _height;
};

// The menu body: the entries in a vertical list with 8 above and below, on a card as wide as
// the widest entry. Each entry's laid-out size is recorded in `itemSizes`.
class PopupMenu : public QWidget {
    Q_OBJECT
public:
    explicit PopupMenu(const QList<QWidget*>& items, std::optional<qreal> elevation = std::nullopt,
                       QWidget* parent = nullptr);
    QSize sizeHint() const override;
    const QList<QSize>& itemSizes() const { return _itemSizes; }
    QList<QWidget*> items() const;
    // Moves the focus to the enabled entry `step` places after `from` (before it when negative;
    // the first or the last one without `from`) and scrolls it into view: a menu taller than its
    // window scrolls, so every entry can be reached with the keys as with the wheel.
    void focusStep(QWidget* from, int step);
    // The room the vertical scroll bar takes while the menu scrolls.
    int scrollBarWidth() const;

Q_SIGNALS:
    void itemSizesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QWidget>> _items;
    QList<QSize> _itemSizes;
    QWidget* _list = nullptr;
    class QScrollArea* _scroll = nullptr;
};

// The top-left corner of a menu of size `menu` opened at `anchor` (in overlay coordinates) on an
// overlay of size `overlay` with the window's `insets`.
QPoint popupMenuPosition(const QSize& overlay, const QRect& anchor, const QSize& menu, const QMargins& insets = {},
                         bool rightToLeft = false);

// Shows the menu over the window that holds `context`, at `anchor` (a rectangle in the
// coordinates of `context`). The result is the chosen value, or nothing when the menu closes
// without one (a press outside it, Escape, an entry that closes it plainly).
QCoro::Task<std::optional<QVariant>> showMenu(QWidget* context, const QList<QWidget*>& entries, const QRect& anchor,
                                              std::optional<qreal> elevation = std::nullopt);

// Closes the menu that holds `entry` with a value (for entries that choose one).
void closePopupMenu(QWidget* entry, std::optional<QVariant> value = std::nullopt);
// Whether `entry` lies in an open menu that can be closed.
bool isInPopupMenu(QWidget* entry);

// A stock menu that is open and got entries later (an answer that came after it opened): it
// takes the size its entries need, no more than its screen's height, and moves up where it would
// pass the screen's bottom, so every entry stays on the screen; one taller than the screen
// scrolls. (QWidget::adjustSize is no help here: it keeps a window to two thirds of its screen.)
void refitOpenMenu(QMenu* menu);
