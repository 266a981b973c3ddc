// The desktop toolkit's platform factory, installed when the interface library loads.

#include "platform/platform_factory.h"
#include "ui/qt_platform/qt_app_links.h"
#include "ui/qt_platform/qt_folder_picker.h"
#include "ui/qt_platform/qt_keyboard_lock_state.h"
#include "ui/qt_platform/qt_screens.h"
#include "ui/qt_platform/qt_system_cursors.h"
#include "ui/qt_platform/qt_textures.h"
#include "ui/qt_platform/qt_url_launcher.h"
#include "ui/qt_platform/qt_window_control.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {

// Builds the Qt-backed object behind each platform service; every make call returns a new instance
// owned through shared_ptr.
class QtPlatformFactory final : public PlatformFactory {
public:
    QObject* makeSubWindow(int id) override {
        // A parentless top-level window; WA_DeleteOnClose deletes it once it is closed.
        auto* widget = new QWidget(nullptr, Qt::Window);
        widget->setAttribute(Qt::WA_DeleteOnClose);
        // For example, id 3 gives the object name subWindow3.
        widget->setObjectName(QStringLiteral("subWindow%1").arg(id));
        // No margins or spacing, so a view added to the layout fills the window edge to edge.
        auto* layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        return widget;
    }
    std::shared_ptr<WindowControl> makeControl(QObject* window) override {
        // A window that is not a QWidget yields a control over null, whose methods then do
        // nothing.
        return std::make_shared<QtWindowControl>(qobject_cast<QWidget*>(window));
    }
    std::shared_ptr<ScreenList> makeScreens() override { return std::make_shared<QtScreenList>(); }
    std::shared_ptr<AppLinks> makeAppLinks() override { return std::make_shared<QtAppLinks>(); }
    std::shared_ptr<UrlLauncher> makeUrlLauncher() override { return std::make_shared<QtUrlLauncher>(); }
    std::shared_ptr<FolderPicker> makeFolderPicker() override { return std::make_shared<QtFolderPicker>(); }
    std::shared_ptr<KeyboardLockState> makeKeyboardLockState() override { return std::make_shared<QtKeyboardLockState>(); }
    std::shared_ptr<SystemCursors> makeSystemCursors() override { return std::make_shared<QtSystemCursors>(); }
    std::shared_ptr<TextureRegistry> makeTextures() override { return std::make_shared<QtTextureRegistry>(); }
};

QtPlatformFactory g_qtFactory;
// The comma expression installs the factory during static initialisation, before main, when this
// unit is linked in; the bool exists only to run that call.
const bool g_installed = (PlatformFactory::install(&g_qtFactory), true);

}  // namespace
