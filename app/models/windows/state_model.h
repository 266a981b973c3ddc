#pragma once
// Window-wide state: StateGlobal (one per window: full screen, maximised, tab bar, resize edge,
// border, focus, cached input source, last resolution choices) and RemoteCountState.

#include "foundation/observable.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class WindowContext;
class WindowControl;

class StateGlobal : public QObject {
    Q_OBJECT
public:
    static constexpr double kResizeEdgeSize = 5.0;
    static constexpr double kTabBarHeight = 28.0;

    explicit StateGlobal(WindowContext& context);


    // -1 in the main window; the sub-window's id in a sub-window.
    int windowId = -1;
    Observable<bool> fullscreen{false};
    // Set when the window is minimised, cleared when it is maximised or un-maximised.
    bool isMinimized = false;
    Observable<bool> maximized{false};
    Observable<bool> showTabBar{true};
    Observable<double> resizeEdgeSize{kResizeEdgeSize};
    Observable<double> windowBorderWidth{1.0};
    Observable<bool> isFocused{false};
    QString inputSource;
    // The receive-only home page's content size, which the main window's frame follows.
    QSizeF incomingOnlyHomeContentSize{280, 300};
    // peer id -> display index -> chosen resolution (none: no choice)
    QHash<QString, QHash<int, std::optional<QString>>> lastResolutionGroupValues;

    double tabBarHeight() const { return fullscreen() ? 0.0 : kTabBarHeight; }
    void refreshResizeEdgeSize();
    // Changes the full-screen state; with procWnd the window itself is switched too.
    void setFullscreen(bool value, bool procWnd = true);
    void setMaximized(bool value);

    QString getInputSource(bool force = false);
    QCoro::Task<> setInputSource(QString sessionId, QString value);
    // True when the cached input source is "Input source 2".
    bool isInputSourceUi() const { return inputSource == QLatin1String("Input source 2"); }

    void setLastResolutionGroupValue(const QString& peerId, int display, std::optional<QString> value);
    std::optional<QString> getLastResolutionGroupValue(const QString& peerId, int display) const;
    void resetLastResolutionGroupValues(const QString& peerId);

private:
    WindowControl* ownControl() const;
    QPointer<WindowContext> _context;
};

// The window-wide count of remote sessions, an observable integer registered in the window's
// instance registry under "remote_count_".
class RemoteCountState {
public:
    static inline const QString kTag = QStringLiteral("remote_count_");
    // Registers the count with the value 1, or sets it to 1 when it is registered already.
    static Observable<int>& init(WindowContext& context);
    // The registered count, or null before init.
    static Observable<int>* find(WindowContext& context);
};
