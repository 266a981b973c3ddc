#pragma once
// The Qt implementation of url launcher.
//
// Qt hands a web address to the desktop's launcher (xdg-open where it is installed) and reports
// only that the launcher started, not whether a browser took the address. The watched form runs
// xdg-open itself and reports its failure (an exit other than 0, a crash); a launcher still
// running (a browser in its foreground) is left running, also past the program's end.

#include "platform/url_launcher.h"

class QtUrlLauncher final : public UrlLauncher {
public:
    bool openUrl(const QUrl& url) override;
    bool openUrlWatched(const QUrl& url, QObject* context, std::function<void()> failed) override;
};
