#pragma once
// The General tab: the incoming-connection service, theme, language, hardware codec, audio
// input, recording, the Wayland screen selection and a card of other switches.

#include "foundation/observable.h"
#include "ui/settings/settings_tab_page.h"

#include <QJsonArray>
#include <QPair>
#include <QStringList>
#include <memory>
#include <qcoro/qcorotask.h>

class QPushButton;

// The choices of the language chooser from the core's JSON list of [code, name] pairs: the
// default key first (labelled "Default"), then the codes in order; a code listed twice keeps its
// first place and its last name. None when the text is not such a list.
struct LanguageChoices {
    QStringList keys;
    QStringList labels;
};
std::optional<LanguageChoices> languageChoices(const QString& langsJson, const QString& defaultKey);

class GeneralSettingsTab : public SettingsTabPage {
    Q_OBJECT
public:
    static constexpr qint64 kServiceButtonGuardMs = 1000;
    static constexpr int kWallpaperTestSeconds = 5;
    explicit GeneralSettingsTab(WindowContext& ctx, QWidget* parent = nullptr);

protected:
    void build(QVBoxLayout* column) override;

private:
    QWidget* serviceCard();
    QWidget* themeCard();
    QWidget* languageCard();
    QWidget* hwcodecCard();
    QWidget* audioInputCard();
    QWidget* recordingCard();
    QWidget* waylandCard();
    QWidget* otherCard();
    QWidget* wallpaperRow();

    QCoro::Task<> fillLanguage(QPointer<QWidget> card);
    QCoro::Task<> fillAudioInput(QPointer<QWidget> card);
    QCoro::Task<> fillRecording(QPointer<QWidget> card);
    QCoro::Task<> fillWayland(QPointer<QWidget> card);
    QCoro::Task<> fillWallpaper(QPointer<QWidget> row);
    QCoro::Task<> chooseLanguage(QString key);
    QCoro::Task<> chooseAudioInput(QString device, QString systemSound);
    QCoro::Task<> changeRecordingFolder(QString current);
    QCoro::Task<> clearWayland();
    void pressService();

    // The service-stopped flag of the home page, or the tab's own when the home page has none.
    Observable<bool>* _stopService = nullptr;
    std::unique_ptr<Observable<bool>> _ownStopService;
    Observable<bool> _serviceEnabled{true};
    bool _incomingOnly = false;
    bool _outgoingOnly = false;
    bool _custom = false;
};
