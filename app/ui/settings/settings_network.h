#pragma once
// The Network tab: the ID, relay and API servers and the key, with import and export of the four
// values through the clipboard, and the proxy dialog. Locked on an installed client like the
// Security tab (with a lock flag of its own); while locked the server fields are obscured.

#include "ui/settings/settings_tab_page.h"

#include <QPointer>
#include <array>
#include <qcoro/qcorotask.h>

class LabeledTextField;
class QToolButton;

// The server card's four fields (ID, relay, API, key); the first three carry error lines.
struct ServerConfigFields {
    std::array<QPointer<LabeledTextField>, 4> fields;
};

// The two icon buttons after the server card's title: import from and export to the clipboard.
class ServerConfigImportExportWidgets : public QWidget {
    Q_OBJECT
public:
    ServerConfigImportExportWidgets(WindowContext& ctx, ServerConfigFields fields, QWidget* parent = nullptr);
    QToolButton* importButton() const { return _import; }
    QToolButton* exportButton() const { return _export; }
    // What the buttons do.
    void exportConfig();
    QCoro::Task<> importConfig(QString clipboardText);

private:
    QPointer<WindowContext> _ctx;
    ServerConfigFields _fields;
    QToolButton* _import = nullptr;
    QToolButton* _export = nullptr;
};

// The proxy dialog: address (checked by the core), user name and password.
QCoro::Task<> changeSocks5Proxy(QPointer<WindowContext> ctx);
// The address the proxy check is given: the part after the first "://" up to the next one.
QString proxyAddressToTest(const QString& proxy);
// Why a proxy address cannot be used, or the empty text: its scheme (the text before the first
// "://") must be socks5, http or https; a bare address is a SOCKS5 proxy.
QString proxySchemeError(const QString& proxy);

class NetworkSettingsTab : public SettingsTabPage {
    Q_OBJECT
public:
    explicit NetworkSettingsTab(WindowContext& ctx, QWidget* parent = nullptr);
    bool rebuildOnShow() const override { return false; }
    bool locked() const { return _locked; }
    void unlock();
    ServerConfigImportExportWidgets* importExport() const { return _importExport; }
    const ServerConfigFields& fields() const { return _fields; }
    QCoro::Task<> apply();

protected:
    void build(QVBoxLayout* column) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* serverCard();
    QWidget* proxyCard();

    bool _locked = false;
    bool _built = false;
    ServerConfigFields _fields;
    QPointer<ServerConfigImportExportWidgets> _importExport;
};
