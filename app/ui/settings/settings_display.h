#pragma once
// The Display tab: the defaults that new outgoing sessions start with (view and scroll style,
// image quality with the custom quality and frame rate, codec, eighteen on/off defaults) and the
// privacy-mode implementation.

#include "ui/settings/settings_tab_page.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class CustomImageQualityWidget;

// (label, key) of the "Other Default Options" card, in order.
const QList<QPair<QString, QString>>& otherDefaultSettings();

// The text written for an on/off default: "Y" for on; for off "N" for "enable-file-copy-paste"
// and the empty text ("N" in a custom client) for every other key.
QString userDefaultToggleText(const QString& key, bool on, bool customClient);
// The codec rows the core's hardware decodings allow: "h264" and/or "h265". An unreadable answer
// gives what was read before the fault and the error text.
struct HwCodecs {
    bool h264 = false;
    bool h265 = false;
    QString error;
};
HwCodecs supportedHwCodecs(const QString& json);
// The [key, name] pairs of the privacy-mode implementations; an empty list for an empty text (the
// core knows none), none when unreadable. supportedHwCodecs reads an empty text as no codec too.
std::optional<QList<QPair<QString, QString>>> privacyModeImpls(const QString& json, QString* error = nullptr);

class DisplaySettingsTab : public SettingsTabPage {
    Q_OBJECT
public:
    explicit DisplaySettingsTab(WindowContext& ctx, QWidget* parent = nullptr);

protected:
    void build(QVBoxLayout* column) override;

private:
    QWidget* radioCard(const QString& title, const QString& key, const QList<QPair<QString, QString>>& rows);
    QWidget* customQualityBlock();
    QWidget* privacyCard();
    QWidget* otherCard();
    QCoro::Task<> storeAndRebuild(QString key, QString value);
    QCoro::Task<> storeCoreAndRebuild(QString key, QString value);

    // The custom quality block last built; a rebuild stores what it still holds back.
    QPointer<CustomImageQualityWidget> _customQuality;
};
