#pragma once
// The install window's page: the installation folder with the folder picker, the two shortcut
// choices, the agreement, and Accept and Install / Run without install / Cancel. The
// installation itself is the core's; the page hands it over and hears nothing back.

#include "foundation/observable.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class DesktopTab;
class DesktopTabController;
class DialogButton;
class DragToResizeArea;
class QLineEdit;
class QProgressBar;
class WindowContext;
class InstallPageBody;

class InstallPage : public QWidget {
    Q_OBJECT
public:
    explicit InstallPage(WindowContext& ctx, QWidget* parent = nullptr);
    ~InstallPage() override;

    DesktopTabController* controller() const { return _controller; }
    DesktopTab* tabView() const { return _tab; }
    InstallPageBody* body() const { return _body; }

private:
    QPointer<WindowContext> _ctx;
    QPointer<DesktopTabController> _controller;
    DesktopTab* _tab = nullptr;
    InstallPageBody* _body = nullptr;
    DragToResizeArea* _root = nullptr;
};

class InstallPageBody : public QWidget {
    Q_OBJECT
public:
    static inline const QString kPrivacyPolicyUrl = QStringLiteral("https://pallisant.com/privacy");

    explicit InstallPageBody(WindowContext& ctx, QWidget* parent = nullptr);

    // The choice words for the core: "" then " startmenu" and/or " desktopicon".
    static QString choiceWords(bool startMenu, bool desktopIcon);
    // Reads the two shortcut choices from the core's options text (a JSON object).
    static std::pair<bool, bool> readInstallOptions(const QString& optionsJson);

    QString folder() const;
    Observable<bool> startMenuShortcuts{true};
    Observable<bool> desktopIcon{true};
    Observable<bool> showProgress{false};
    Observable<bool> enabled{true};

    QCoro::Task<> changePath();
    void acceptAndInstall();
    void runWithoutInstall();
    void cancel();

private:
    void refresh();
    void onCloseRequest();
    void closeGlobalFFI();

    QPointer<WindowContext> _ctx;
    QLineEdit* _folder = nullptr;
    QProgressBar* _progress = nullptr;
    DialogButton* _changePath = nullptr;
    DialogButton* _cancel = nullptr;
    DialogButton* _install = nullptr;
    DialogButton* _runWithout = nullptr;
    QList<QWidget*> _optionRows;
    QWidget* _agreement = nullptr;
    bool _ffiClosed = false;
};
