#pragma once
// The monitor menu's widgets: the display buttons (a screen with the display's number, or the
// displays map for "all displays"), their row standing in the toolbar, and the "Select Monitor"
// button whose icon is the displays map and whose menu holds the same buttons. Everything
// follows the peer's current-display state without reopening anything.

#include "models/toolbar/monitor_menu.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class ToolbarMenu;
class QPainter;

// Draws the displays map at `origin`: boxes in white (the current one in `highlight`), a grey
// border, the numbers bold.
void paintDisplaysMap(QPainter& p, const DisplaysMap& map, QPointF origin, QColor highlight);

class MonitorButton : public QAbstractButton {
    Q_OBJECT
public:
    MonitorButton(MonitorMenuModel model, int index, MonitorMenuModel::Form form, QWidget* parent = nullptr);
    int index() const { return _index; }
    bool isCurrent() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MonitorMenuModel _model;
    int _index;
    MonitorMenuModel::Form _form;
    bool _hover = false;
};

// The buttons of every display (and all displays) in a row.
class MonitorRow : public QWidget {
    Q_OBJECT
public:
    MonitorRow(MonitorMenuModel model, MonitorMenuModel::Form form, QWidget* parent = nullptr);
    QList<MonitorButton*> buttons() const { return _buttons; }

private:
    QList<MonitorButton*> _buttons;
};

// "Select Monitor": the displays map on the toolbar's active colour; opens the menu.
class MonitorSubmenuButton : public QAbstractButton {
    Q_OBJECT
public:
    MonitorSubmenuButton(const QString& peerId, FFI* ffi, QWidget* parent = nullptr);
    ToolbarMenu* menu() const { return _menu; }
    QSize sizeHint() const override;
    void openMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MonitorMenuModel _model;
    ToolbarMenu* _menu = nullptr;
    bool _hover = false;
};

// The monitor menu in the form the user default asks for.
QWidget* makeMonitorMenu(const QString& peerId, FFI* ffi);
