#pragma once
// The connection-manager window's page in its least form: the product name over the incoming
// clients of the window's server model, by name, on the dark connection-manager background. At
// creation it routes the window's unclaimed global events to its model bundle and reads the
// client list; then it follows the model's `changed`.

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class ServerModel;
class WindowContext;

class DesktopServerPage : public QWidget {
    Q_OBJECT
public:
    explicit DesktopServerPage(WindowContext* ctx, QWidget* parent = nullptr);

    // The names shown, in list order.
    QStringList clientNames() const { return _names; }
    // Shows the server model's clients again.
    void refresh();

private:
    ServerModel* model() const;

    QPointer<WindowContext> _ctx;
    QVBoxLayout* _list = nullptr;
    QLabel* _empty = nullptr;
    QStringList _names;
};
