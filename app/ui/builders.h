#pragma once
// Small views and helpers that several screens share, one file each; this header includes them all.

#include "ui/pictures.h"
#include "ui/widgets/future_box.h"
#include "ui/widgets/unread_badge.h"
#include "ui/widgets/remote_block.h"
#include "ui/widgets/mobile_actions_entry.h"
#include "ui/home/home_tab.h"
