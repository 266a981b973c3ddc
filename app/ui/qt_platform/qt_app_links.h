#pragma once
// The Qt implementation of app links.

#include "platform/app_links.h"

class QtAppLinks final : public AppLinks {
    Q_OBJECT
public:
    explicit QtAppLinks(QObject* parent = nullptr);
    ~QtAppLinks() override;

    QString initialLink() const override { return _initial; }
    // Takes the first argument (after the program) that is a link with a scheme of two or more
    // letters other than "file"; the schemes are checked by the link handler, not here.
    void setInitialFromArguments(const QStringList& arguments);
    // A link handed over later (for example by a second start of the program).
    void deliver(const QString& link);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString _initial;
};
