// The headers of the model layer: the common Qt headers and the coroutine types.
#pragma once

#include "qt.h"

#include <QCoro/QCoroTask>
