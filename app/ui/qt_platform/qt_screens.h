#pragma once
// The Qt implementation of screens.

#include "platform/screens.h"

class QtScreenList final : public ScreenList {
public:
    QList<ScreenInfo> screens() const override;
};
