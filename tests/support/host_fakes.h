#pragma once
// Fakes of the window host's platform pieces: a window control that only keeps state and
// records calls, a screen list, app links, a URL launcher, a folder picker, custom pointers and
// textures that record what was asked of them.

#include "platform/app_links.h"
#include "platform/folder_picker.h"
#include "platform/screens.h"
#include "platform/system_cursors.h"
#include "platform/textures.h"
#include "platform/url_launcher.h"
#include "platform/window_control.h"

#include <QHash>
#include <QStringList>
#include <QTimer>

class FakeWindowControl final : public WindowControl {
    Q_OBJECT
public:
    using WindowControl::WindowControl;

    // Every call as a short line ("show", "setFrame 10,20 300x200", "maximize" ...).
    QStringList calls;
    // When false, frame() answers none (a hidden window whose frame cannot be read).
    bool frameReadable = true;

    QRectF currentFrame{0, 0, 800, 600};
    bool visible = false, minimized = false, maximized = false, fullScreen = false, focused = false;
    double currentOpacity = 1.0;
    QString currentTitle;
    bool resizable = true, alwaysOnTop = false, preventClose = false, titleBarHidden = false;

    void show() override { visible = true; calls << "show"; }
    void hide() override { visible = false; calls << "hide"; }
    void close() override {
        calls << "close";
        if (preventClose) Q_EMIT windowEvent(WindowEvent::close);
        else Q_EMIT closed();
    }
    void focus() override { focused = true; calls << "focus"; }
    void minimize() override { minimized = true; calls << "minimize"; }
    void maximize() override { maximized = true; calls << "maximize"; }
    void unmaximize() override { maximized = false; calls << "unmaximize"; }
    void restore() override { minimized = false; calls << "restore"; }
    bool isVisible() const override { return visible; }
    bool isMinimized() const override { return minimized; }
    bool isMaximized() const override { return maximized; }
    bool isFocused() const override { return focused; }
    void setFullScreen(bool on) override { fullScreen = on; calls << QStringLiteral("setFullScreen %1").arg(on ? "true" : "false"); }
    bool isFullScreen() const override { return fullScreen; }
    void setOpacity(double o) override { currentOpacity = o; calls << QStringLiteral("setOpacity %1").arg(o); }
    double opacity() const override { return currentOpacity; }
    std::optional<QRectF> frame() const override {
        if (!frameReadable) return std::nullopt;
        return currentFrame;
    }
    void setFrame(const QRectF& f) override {
        currentFrame = f;
        calls << QStringLiteral("setFrame %1,%2 %3x%4").arg(f.left()).arg(f.top()).arg(f.width()).arg(f.height());
    }
    void center() override { calls << "center"; }
    void setTitle(const QString& t) override { currentTitle = t; calls << QStringLiteral("setTitle %1").arg(t); }
    QString title() const override { return currentTitle; }
    void setResizable(bool r) override { resizable = r; calls << QStringLiteral("setResizable %1").arg(r ? "true" : "false"); }
    bool isResizable() const override { return resizable; }
    void setAlwaysOnTop(bool on) override { alwaysOnTop = on; }
    bool isAlwaysOnTop() const override { return alwaysOnTop; }
    void setPreventClose(bool p) override { preventClose = p; calls << QStringLiteral("setPreventClose %1").arg(p ? "true" : "false"); }
    bool isPreventClose() const override { return preventClose; }
    void setTitleBarHidden(bool h) override { titleBarHidden = h; }
    bool isTitleBarHidden() const override { return titleBarHidden; }
    void startDragging() override { calls << "startDragging"; }
    bool currentScreenScale = false;
    bool positionsFollowCurrentScreenScale() const override { return currentScreenScale; }

    // The recorded calls that start with the given word.
    QStringList callsOf(const QString& word) const;
};

class FakeScreenList final : public ScreenList {
public:
    QList<ScreenInfo> list;
    QList<ScreenInfo> screens() const override { return list; }
};

class FakeAppLinks final : public AppLinks {
    Q_OBJECT
public:
    QString initial;
    QString initialLink() const override { return initial; }
    void send(const QString& link) { Q_EMIT linkReceived(link); }
};

class FakeUrlLauncher final : public UrlLauncher {
public:
    QList<QUrl> opened;
    bool noBrowser = false;  // as a system where no browser opens
    // As a system whose launcher starts and then reports, on a later turn, that no browser took
    // the address (watched opens only; plain opens see a success).
    bool launcherFails = false;
    bool openUrl(const QUrl& url) override {
        if (!isOpenable(url) || noBrowser) return false;
        opened.append(url);
        return true;
    }
    bool openUrlWatched(const QUrl& url, QObject* context, std::function<void()> failed) override {
        if (!openUrl(url)) return false;
        if (launcherFails) QTimer::singleShot(0, context, std::move(failed));
        return true;
    }
};

class FakeFolderPicker final : public FolderPicker {
public:
    std::optional<QString> answer;
    int asked = 0;
    QCoro::Task<std::optional<QString>> pickFolder(QObject*, QString, QString) override;
};

class FakeSystemCursors final : public SystemCursors {
public:
    struct Registered {
        QByteArray bgra;
        int width = 0;
        int height = 0;
        double hotx = 0;
        double hoty = 0;
    };
    QHash<QString, Registered> cursors;
    QStringList log;  // "register <key>", "delete <key>"
    void registerCursor(const QString& name, const QByteArray& bgra, int width, int height, double hotx,
                        double hoty) override {
        cursors.insert(name, Registered{bgra, width, height, hotx, hoty});
        log << QStringLiteral("register ") + name;
    }
    void deleteCursor(const QString& name) override {
        cursors.remove(name);
        log << QStringLiteral("delete ") + name;
    }
    bool hasCursor(const QString& name) const override { return cursors.contains(name); }
};

// Textures whose ids and handles are plain counters; every request is logged in order.
class FakeTextureRegistry final : public TextureRegistry {
public:
    QStringList log;  // "create key 1", "close key 1", "register gpu", "unregister 2" ...
    bool gpuAnswers = true;
    qint64 next = 100;
    qint64 createPixelbufferTexture(qint64 key) override {
        log << QStringLiteral("create key %1").arg(key);
        return next++;
    }
    qint64 pixelbufferTexturePointer(qint64 key) override { return 0x10000 + key; }
    void closePixelbufferTexture(qint64 key) override { log << QStringLiteral("close key %1").arg(key); }
    std::optional<qint64> registerGpuTexture() override {
        log << QStringLiteral("register gpu");
        if (!gpuAnswers) return std::nullopt;
        return next++;
    }
    std::optional<qint64> gpuTextureOutput(qint64 id) override { return 0x20000 + id; }
    void unregisterGpuTexture(qint64 id) override { log << QStringLiteral("unregister %1").arg(id); }
    QImage frame(qint64) override { return {}; }
};
