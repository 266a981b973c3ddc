#pragma once
// Counts the platform windows made while it watches: a widget shown before it has a parent opens
// as a window of its own for a moment, which takes the activation from the window it belongs to.
//
//   WindowsMade made;
//   build();               // widgets that should all live inside an existing window
//   QCOMPARE(made.count(), 0);

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPlatformSurfaceEvent>

class WindowsMade : public QObject {
public:
    WindowsMade() { QCoreApplication::instance()->installEventFilter(this); }
    ~WindowsMade() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count() const { return _count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface && watched->isWindowType() &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated)
            ++_count;
        return false;
    }

private:
    int _count = 0;
};
