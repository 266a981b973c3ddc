#pragma once
// The About tab: version, build date and key fingerprint from the core, and this edition's
// description. It asks the core again every time it is shown and stays empty until all three
// answers are in (a failure is logged and leaves it empty).

#include "ui/settings/settings_tab_page.h"

#include <qcoro/qcorotask.h>

class AboutSettingsTab : public SettingsTabPage {
    Q_OBJECT
public:
    explicit AboutSettingsTab(WindowContext& ctx, QWidget* parent = nullptr);

protected:
    void build(QVBoxLayout* column) override;

private:
    QCoro::Task<> fill(QPointer<QWidget> holder);
};
