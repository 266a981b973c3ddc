// The headers of the tests: the view layer's headers and Qt Test.
#pragma once

#include "widgets.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
