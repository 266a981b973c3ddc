#pragma once
// The item kinds the in-session toolbar is made of: the icon buttons on the bar, the menu they
// open, and the text, checkbox and radio items a menu shows for the entry records. Every item
// first tells the session's input model to send the pointer's last position again (the menu took
// the pointer away from the remote image), then runs its action.

#include "models/session/model.h"
#include "models/toolbar/toolbar_menu_items.h"

#include <QAbstractButton>
#include <QColor>
#include <QMenu>
#include <QPointer>
#include <functional>


// The toolbar's look.
struct ToolbarTheme {
    static constexpr QRgb kActiveColor = 0xFF2C8CFF;
    static constexpr QRgb kActiveHoverColor = 0xFF0071FF;
    static constexpr QRgb kInactiveColor = 0xFF424242;
    static constexpr QRgb kInactiveHoverColor = 0xFF303030;
    static constexpr int kMenuRadius = 5;
    static constexpr int kBarRadius = 4;
    static constexpr int kHandleRadius = 5;
    static constexpr int kButtonSize = 32;
    static constexpr int kHandleHeight = 20;

    // The style of a toolbar menu: a 1-pixel border in the theme's border colour, radius 5.
    static QString menuStyleSheet(const QWidget* widget);
    static QColor dividerColor(const QWidget* widget);
    static QColor borderColor(const QWidget* widget);
};

// Sends a move at the input model's last pointer position.
void _menuDismissCallback(FFI* ffi);

// An icon on a rounded square in a colour (the hover colour under the pointer); the SVG is drawn
// tinted white. Height 32; width 32 by default.
class IconMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    IconMenuButton(const QString& svg, const QString& tooltip, QColor color, QColor hoverColor,
                   std::function<void()> onPressed, QWidget* parent = nullptr, int hMargin = 2, int vMargin = 6, int width = 32);

    void setSvg(const QString& svg);
    void setColors(QColor color, QColor hoverColor);
    QString svg() const { return _svg; }
    QColor color() const { return _color; }
    QColor hoverColor() const { return _hoverColor; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString _svg;
    QColor _color;
    QColor _hoverColor;
    int _hMargin, _vMargin, _width;
    bool _hover = false;
};

// A menu in the toolbar's style whose entries are built afresh at every opening by `builder`
// (asynchronous parts add theirs when they complete). Items are the entry records' kinds.
class ToolbarMenu : public QMenu {
    Q_OBJECT
public:
    using Builder = std::function<void(ToolbarMenu& menu)>;
    ToolbarMenu(FFI* ffi, Builder builder, QWidget* parent = nullptr);

    FFI* ffi() const { return _ffi; }
    // Counts openings; an asynchronous part checks it still fills the opening it started for.
    int generation() const { return _generation; }
    void rebuild();

    // `ToolbarMenuButton` (or a divider line).
    QAction* addTextEntry(const TTextMenu& entry, QAction* before = nullptr);
    // `CkbMenuButton`.
    QAction* addToggleEntry(const TToggleMenu& entry, QAction* before = nullptr);
    // `RdoMenuButton`.
    QAction* addRadioEntry(const TRadioMenu& entry, QAction* before = nullptr);
    // `_SubmenuButton`: a submenu in the toolbar's style.
    ToolbarMenu* addSubmenuEntry(const QString& label, Builder builder, QAction* before = nullptr);
    // A place holder where an asynchronous part inserts its entries.
    QAction* addSlot();
    // The window the toolbar that opened this menu (or its parent menu) stands in.
    QWidget* toolbarWindow() const;

private:
    QPointer<FFI> _ffi;
    Builder _builder;
    int _generation = 0;
};

// An icon button that opens a toolbar menu (colour 0xFF2C8CFF, hover 0xFF0071FF).
class IconSubmenuButton : public IconMenuButton {
    Q_OBJECT
public:
    IconSubmenuButton(const QString& svg, const QString& tooltip, FFI* ffi, ToolbarMenu::Builder menuChildrenGetter,
                      QWidget* parent = nullptr, int width = 32);
    ToolbarMenu* menu() const { return _menu; }
    void openMenu();

private:
    ToolbarMenu* _menu = nullptr;
};
