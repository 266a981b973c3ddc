#pragma once
// The connection-manager window's page in its least form: the product name over the list of the
// incoming clients by name, on the dark connection-manager background. It reads the clients from
// the core at start and again when a client comes or goes (global events "add_connection" and
// "on_client_remove").

#include <QJsonArray>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;
class WindowContext;

class DesktopServerPage : public QWidget {
    Q_OBJECT
public:
    explicit DesktopServerPage(WindowContext* ctx, QWidget* parent = nullptr);

    // The names shown, in list order.
    QStringList clientNames() const { return _names; }
    // Shows the clients of a "cm_get_clients_state" answer (a JSON array of client objects).
    void setClients(const QJsonArray& clients);
    QCoro::Task<> refresh();

private:
    QPointer<WindowContext> _ctx;
    QVBoxLayout* _list = nullptr;
    QLabel* _empty = nullptr;
    QStringList _names;
};
