/*
 * Stores the size the incoming-only home page measured in the window state, and turns it into the
 * home window size by adding a fixed margin. The settings size is constant.
 */
#include "models/windows/incoming_only_size.h"

#include "foundation/window_context.h"
#include "models/windows/state_model.h"

void setIncomingOnlyHomeContentSize(WindowContext& context, const QSizeF& size) {
    context.state().incomingOnlyHomeContentSize = size;
}

QSizeF getIncomingOnlyHomeSize(WindowContext& context) {
    return context.state().incomingOnlyHomeContentSize + QSizeF(11, 38);
}

QSizeF getIncomingOnlySettingsSize() { return QSizeF(768, 600); }
