#pragma once
// What the window host asks of the desktop toolkit: top-level windows and their control, and the
// shared platform services. The interface layer installs the one real factory when the library
// loads; without it (a program that links no interface) asking for one is an error.

#include <QObject>
#include <memory>

class WindowControl;
class ScreenList;
class AppLinks;
class UrlLauncher;
class FolderPicker;
class KeyboardLockState;
class SystemCursors;
class TextureRegistry;

class PlatformFactory {
public:
    virtual ~PlatformFactory() = default;

    // A hidden, empty top-level window for sub-window `id` that deletes itself when closed.
    virtual QObject* makeSubWindow(int id) = 0;
    // The control of a top-level window made by this factory (or the main window).
    virtual std::shared_ptr<WindowControl> makeControl(QObject* window) = 0;
    virtual std::shared_ptr<ScreenList> makeScreens() = 0;
    virtual std::shared_ptr<AppLinks> makeAppLinks() = 0;
    virtual std::shared_ptr<UrlLauncher> makeUrlLauncher() = 0;
    virtual std::shared_ptr<FolderPicker> makeFolderPicker() = 0;
    virtual std::shared_ptr<KeyboardLockState> makeKeyboardLockState() = 0;
    virtual std::shared_ptr<SystemCursors> makeSystemCursors() = 0;
    virtual std::shared_ptr<TextureRegistry> makeTextures() = 0;

    // The installed factory; throws std::logic_error when none is.
    static PlatformFactory& current();
    // Installs the process's factory (the interface layer does, once).
    static void install(PlatformFactory* factory);
};
