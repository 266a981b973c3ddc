#pragma once
// What the peer of a session is and which displays it has, as "peer_info" and the display events
// tell it: `PeerInfo` with its `PeerDisplay`, `Resolution` and `Features` records.

#include "foundation/observable.h"

#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <optional>

// One display of the peer.
// (Named PeerDisplay: the X11 headers that Qt pulls in on Linux declare a global `Display`.)
struct PeerDisplay {
    double x = 0;
    double y = 0;
    int width = 1080;
    int height = 720;
    bool cursorEmbedded = false;
    int originalWidth = -1;   // -1: unknown; 0 (with the height): a virtual-display resolution
    int originalHeight = -1;
    double scale = 1;         // never below 1

    // The original size and the scale take no part.
    bool operator==(const PeerDisplay& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height && cursorEmbedded == o.cursorEmbedded;
    }

    // One object of a "displays" list: numbers and integers as JSON numbers, missing keys at their
    // defaults, "scale" in percent.
    static PeerDisplay fromJson(const QJsonObject& json);
    // A width or height as the peer gave it: none gives the default; a size of 0 or below is
    // refused with a log line and the default taken (the display keeps its place in the list,
    // which the peer's display indices count).
    static int sideOr(std::optional<int> side, const char* what, int fallback);
};

struct Resolution {
    int width = 0;
    int height = 0;
    bool operator==(const Resolution&) const = default;
    QString toString() const;  // "Resolution(1920,1080)"
};

struct Features {
    bool privacyMode = false;
};

class PeerInfo {
public:
    PeerInfo() = default;
    PeerInfo(const PeerInfo&) = delete;
    PeerInfo& operator=(const PeerInfo&) = delete;

    QString version;
    QString username;
    QString hostname;
    QString platform;
    bool sasEnabled = false;
    bool isSupportMultiUiSession = false;
    int currentDisplay = 0;  // -1: all displays at once
    int primaryDisplay = -1; // the peer's "current_display" at the first "peer_info"
    ObservableList<PeerDisplay> displays;
    Features features;
    QList<Resolution> resolutions;  // of the current display, largest first
    QVariantMap platformAdditions;
    Observable<int> displaysCount{0};
    Observable<bool> isSet{false};

    // Back to a fresh peer (what a new PeerInfo would hold); the observables notify their readers.
    void reset();

    bool isValidIndex(int display) const { return display >= 0 && display < displays.size(); }

    // Null without displays; the first display while all are shown or the index is out of range.
    std::optional<PeerDisplay> tryGetDisplay() const;
    bool cursorEmbedded() const;
    // Every display while all are shown, none for an index out of range, else the current one.
    QList<PeerDisplay> getCurDisplays() const;
    // The display (default: the current one) when it is a single display inside the list.
    std::optional<PeerDisplay> tryGetDisplayIfNotAllDisplay(std::optional<int> display = std::nullopt) const;
    std::optional<QRectF> getDisplayRect(int display) const;
    double scaleOfDisplay(int display) const;

    // Platform additions read by name.
    int amyuniVirtualDisplayCount() const;
    bool isAmyuniIdd() const;
    QList<int> kestrineVirtualDisplays() const;
    bool isKestrineIdd() const;
    bool isInstalled() const;
    bool isHeadless() const;
};

// The union rectangle of the displays, with their sizes as they are or (global) each size divided
// by the display's scale; none for an empty list.
std::optional<QRectF> displaysRectOf(const QList<PeerDisplay>& displays, bool global);

// Parses the "resolutions" value (a JSON text of a list, or of an object holding one): entries
// with a positive integer width and height, largest first. None (and the log line "Failed to parse
// resolutions:...") when the text is not such a value.
std::optional<QList<Resolution>> parseResolutions(const QString& text);

// The displays of a "peer_info" or "sync_peer_info" event (a JSON list of display objects); an
// entry that is not an object reads as a display of the defaults; a text that is not a list gives
// an empty list (logged unless the text is empty).
QList<PeerDisplay> decodePeerDisplays(const QString& text);
