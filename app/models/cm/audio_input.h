#pragma once
// The sound input chooser's data: this computer's input devices with the default entry first,
// the device in use, and storing a choice. Three uses: the option "audio-input" of sessions
// (isVoiceCall false), and the voice-call device of outgoing sessions (isCm false) or of the
// connection manager (isCm true). The default entry, translate("System Sound"), stands for the
// empty stored value.

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class WindowContext;

struct AudioDevicesInfo {
    QStringList devices;  // the default entry first
    QString current;
};

namespace AudioInput {

QString getDefault();
QCoro::Task<QString> getAudioInput(WindowContext* ctx, bool isCm, bool isVoiceCall);
QCoro::Task<QString> getValue(WindowContext* ctx, bool isCm, bool isVoiceCall);
QCoro::Task<AudioDevicesInfo> getDevicesInfo(WindowContext* ctx, bool isCm, bool isVoiceCall);
// The default entry is stored as the empty text.
QCoro::Task<> setDevice(WindowContext* ctx, QString device, bool isCm, bool isVoiceCall);

}  // namespace AudioInput
