#pragma once
// Number texts as the core and the peers read them: the shortest text that reads back as the
// same double, with ".0" after whole numbers ("2.0", "0.5", "1e+21" stays as written).

#include <QString>

// The shortest round-trip form, ".0" added to whole numbers. Not-a-number and infinities, which
// JSON cannot carry, give "0.0".
QString numberText(double value);
