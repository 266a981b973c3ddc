#pragma once
// The Qt implementation of url launcher.

#include "platform/url_launcher.h"

class QtUrlLauncher final : public UrlLauncher {
public:
    bool openUrl(const QUrl& url) override;
};
