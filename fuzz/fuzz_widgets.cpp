// The widget application of the targets that build widgets (they link the ui layer).
#include "fuzz_support.h"

#include <QApplication>

namespace fuzz {

void ensureWidgetsApp() {
    if (QCoreApplication::instance()) return;
    static QApplication* app = [] {
        installQuietLog();
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

}  // namespace fuzz
