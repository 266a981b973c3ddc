#pragma once
// The confirmation before closing several tabs ("Disconnect all devices?" with the check box
// "Confirm before closing multiple tabs"). It is the close rules' confirmation (installed when
// the library loads).

#include <qcoro/qcorotask.h>

class WindowContext;

// True only when the user confirmed with OK. OK stores the check box under the local option
// "enable-confirm-closing-tabs".
QCoro::Task<bool> closeConfirmDialog(WindowContext* ctx);
