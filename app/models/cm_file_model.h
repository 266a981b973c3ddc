/*
 * Keeps every file-transfer log event it receives, in arrival order, and emits changed after each
 * append.
 */
#pragma once
// The incoming side's file log.

#include <QJsonObject>
#include <QList>
#include <QObject>

class CmFileModel : public QObject {
    Q_OBJECT
public:
    CmFileModel() = default;
    QList<QJsonObject> log;
    void onFileTransferLog(const QJsonObject& evt) {
        log.append(evt);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();
};
