#pragma once
// The resolution submenu of a session's display menu, without widgets: which entries it holds
// for the session's current display, the selected radio, the custom size fields, the local main
// display's resolution, and the change of the peer display's resolution with its check three
// seconds later (on the window's clock), which fits the window to the new size when it can.
//
// One model lives while an opened display menu shows the submenu; `build` is called at every
// build of the menu and reads the session afresh.

#include "models/session/peer_info.h"
#include "models/toolbar/toolbar_menu_entry.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class ScreenAdjustor;

// The entries of one build, in the submenu's order.
struct ResolutionMenuEntries {
    bool shown = false;                // false: no "Resolution" submenu at all
    std::optional<Resolution> original;  // "back to the original" item
    std::optional<Resolution> fitLocal;  // "fit the local display" item (0 x 0 while unknown)
    bool custom = false;               // the custom-size radio with its two fields
    bool divider = false;
    QStringList resolutions;           // one radio per peer resolution, "WxH"
    QString groupValue;                // "custom" or "WxH"
};

class ResolutionsMenuModel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kResolutionCheckMs = 3000;
    static constexpr int kCustomFieldMaxDigits = 4;
    static inline const QString kCustom = QStringLiteral("custom");

    ResolutionsMenuModel(QString peerId, QPointer<FFI> ffi, QPointer<ScreenAdjustor> adjustor, QObject* parent = nullptr);

    QString groupValue;
    std::optional<Resolution> localResolution;
    // The custom-size fields' texts, set from the current resolution at the first build.
    QString customWidth;
    QString customHeight;

    ResolutionMenuEntries build();
    // The "Resolution" submenu of one build as menu entries; none when it is not shown. The
    // custom radio is named "resolution_custom": the ui draws its two fields beside it.
    std::optional<ToolbarMenuEntry> menuEntry();

    // Texts of the two plain items.
    static QString originalText(const Resolution& r);
    static QString fitLocalText(const std::optional<Resolution>& local);
    // Digits only, at most four.
    static QString filterCustomField(const QString& text);

    // A radio was chosen (none: nothing but remembering).
    void onChanged(const std::optional<QString>& value);
    // Asks the peer for the size; three seconds later fits the window when the display has it.
    QCoro::Task<> changeResolution(int width, int height);

    // Reads the local main display's resolution (the screen of this window on Wayland, else the
    // core's main display); on Wayland the submenu is asked to rebuild.
    void loadLocalResolution();
    // The core's main-display text: {"w": int, "h": int}; none for the empty text or one without
    // both; a text that is not JSON prints "Failed to decode <text>, <error>".
    static std::optional<Resolution> parseMainDisplay(const QString& text);

    // Derived values of the current display.
    std::optional<QRectF> scaledRect() const;
    Resolution currentResolution() const;
    std::optional<Resolution> bestFitResolution() const;
    bool isRemoteResolutionFitLocal() const;

    // The Wayland path's screen size of this window (default: the window host's screens).
    std::function<std::optional<Resolution>()> waylandScreenSize;

Q_SIGNALS:
    void rebuildRequested();
    // The delayed check ran: whether the display had the requested size.
    void resolutionChecked(bool matched);

private:
    int currentDisplay() const;
    void setGroupValue();
    QString _peerId;
    QPointer<FFI> _ffi;
    QPointer<ScreenAdjustor> _adjustor;
    bool _customSet = false;
};
