#include "models/cm/cm_file_model.h"

#include "foundation/translate.h"
#include "models/cm/chat_model.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/session/model.h"
#include "models/cm/server_model.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <cmath>
#include <stdexcept>

namespace {

struct RecordError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QJsonValue decodeJson(const QString& text) {
    QJsonParseError error;
    // Wrapped, so a bare value decodes as well as an object or a list.
    const QJsonDocument doc = QJsonDocument::fromJson(("[" + text + "]").toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw RecordError("FormatException: not JSON: " + text.left(200).toStdString());
    return doc.array().at(0);
}

qint64 intOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return 0;
    const double d = v.toDouble();
    if (!v.isDouble() || !std::isfinite(d) || std::trunc(d) != d || std::abs(d) > double(1LL << 53))
        throw RecordError(std::string("type error: \"") + key + "\" is not an integer");
    return qint64(d);
}

// "id" of a transfer: an integer or its decimal text; 0 when not a number.
qint64 idOf(const QJsonObject& o) {
    const QJsonValue v = o.value(QLatin1String("id"));
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    if (v.isUndefined() || v.isNull()) return 0;
    const double d = v.toDouble();
    if (v.isDouble() && std::isfinite(d) && std::trunc(d) == d && std::abs(d) <= double(1LL << 53)) return qint64(d);
    if (v.isDouble()) return 0;
    throw RecordError("type error: \"id\" is not an integer");
}

QString textOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return QString();
    if (!v.isString()) throw RecordError(std::string("type error: \"") + key + "\" is not a text");
    return v.toString();
}

bool boolOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return false;
    if (!v.isBool()) throw RecordError(std::string("type error: \"") + key + "\" is not a boolean");
    return v.toBool();
}

QJsonObject objectOf(const QJsonValue& v) {
    if (!v.isObject()) throw RecordError("type error: the record is not an object");
    return v.toObject();
}

// Whether the path lies inside the directory (a separator follows the directory's text).
bool liesInside(const QString& path, const QString& dir) {
    if (!path.startsWith(dir) || path.size() <= dir.size()) return false;
    const QChar next = path.at(dir.size());
    return next == QLatin1Char('/') || next == QLatin1Char('\\');
}

}  // namespace

QString CmFileLog::display() const {
    if (state == JobState::done && err == kJobSkipped) return translate(QStringLiteral("Skipped"));
    return jobStateDisplay(state);
}

CmFileModel::CmFileModel(QPointer<FFI> parent) : _parent(std::move(parent)) {
    QPointer<FFI> p = _parent;
    sidePageShows = [p](qint64 connId) {
        if (!p || !p->chatModel || !p->serverModel || !p->chatModel->isShowCMSidePage()) return false;
        const DesktopTabState& state = p->serverModel->tabController().state();
        return state.selected >= 0 && state.selected < state.tabs.size() &&
               state.tabs[state.selected].key == QString::number(connId);
    };
    unreadOf = [p](qint64 connId) -> std::shared_ptr<Observable<int>> {
        if (!p || !p->serverModel) return nullptr;
        for (const Client& c : p->serverModel->clients())
            if (c.id == connId) return c.unreadChatCount;
        return nullptr;
    };
    elapsedMs = [this]() {
        if (!_stopwatch.isValid()) _stopwatch.start();
        return _stopwatch.elapsed();
    };
}

CmFileLogList* CmFileModel::jobTable(qint64 connId) const {
    auto it = _jobTables.constFind(connId);
    return it == _jobTables.cend() ? nullptr : it->get();
}

CmFileLogList& CmFileModel::listOf(qint64 connId) {
    // A client's rows are kept from its first event on, whether or not its tab was selected yet.
    std::shared_ptr<CmFileLogList>& list = _jobTables[connId];
    if (!list) {
        list = std::make_shared<CmFileLogList>();
        QPointer<CmFileModel> self(this);
        CmFileLogList* raw = list.get();
        connect(raw, &ObservableBase::changed, this, [this, connId, raw]() {
            if (_currentId == connId) currentJobTable.assign(raw->items());
        });
    }
    return *list;
}

void CmFileModel::updateCurrentClientId(qint64 id) {
    listOf(id);
    QPointer<CmFileModel> self(this);
    QTimer::singleShot(0, this, [this, id]() {
        _currentId = id;
        if (CmFileLogList* list = jobTable(id)) currentJobTable.assign(list->items());
    });
}

void CmFileModel::addUnread(qint64 connId) {
    if (sidePageShows && sidePageShows(connId)) return;
    if (std::shared_ptr<Observable<int>> count = unreadOf ? unreadOf(connId) : nullptr) count->set(count->value() + 1);
}

void CmFileModel::onFileTransferLog(const QJsonObject& event) {
    static const char* const keys[] = {"transfer", "remove", "create_dir", "rename"};
    for (const char* key : keys) {
        const QJsonValue v = event.value(QLatin1String(key));
        if (v.isUndefined()) continue;
        try {
            if (!v.isString()) throw RecordError(std::string("type error: \"") + key + "\" is not a JSON text");
            const QString text = v.toString();
            if (qstrcmp(key, "transfer") == 0) onFileTransfer(text);
            else if (qstrcmp(key, "remove") == 0) onFileRemove(text);
            else if (qstrcmp(key, "create_dir") == 0) onDirCreate(text);
            else onRename(text);
        } catch (const std::exception& e) {
            const QString error = QString::fromUtf8(e.what());
            qDebug().noquote() << (qstrcmp(key, "transfer") == 0 ? QStringLiteral("onFileTransferLog: ") + error : error);
        }
        return;
    }
}

void CmFileModel::onFileTransfer(const QString& text) {
    const QJsonValue value = decodeJson(text);
    const qint64 now = elapsedMs();
    _stopwatchStarted = true;
    const bool sampling = now - _lastElapsed > kSampleMs;
    if (sampling) _lastElapsed = now;
    if (value.isArray()) {
        for (const QJsonValue& v : value.toArray()) dealOneJob(objectOf(v), sampling);
    } else {
        dealOneJob(objectOf(value), sampling);
    }
}

void CmFileModel::dealOneJob(const QJsonObject& record, bool sampling) {
    // Every key is read first: a record of the wrong shape changes nothing.
    const qint64 connId = intOf(record, "connId");
    const qint64 id = idOf(record);
    const QString path = textOf(record, "path");
    const bool isRemote = boolOf(record, "isRemote");
    const qint64 totalSize = intOf(record, "totalSize");
    const qint64 finishedSize = intOf(record, "finishedSize");
    const qint64 transferred = intOf(record, "transferred");
    const bool done = boolOf(record, "done");
    const bool cancel = boolOf(record, "cancel");
    const QString error = textOf(record, "error");

    CmFileLogList& list = listOf(connId);
    int index = -1;
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).id == id) {
            index = i;
            break;
        }
    if (index < 0) {
        list.append(CmFileLog());
        index = int(list.size()) - 1;
        addUnread(connId);
    }
    list.update([&](QList<CmFileLog>& rows) {
        CmFileLog& row = rows[index];
        row.id = id;
        row.action = isRemote ? CmFileAction::remoteToLocal : CmFileAction::localToRemote;
        row.path = path;
        row.totalSize = totalSize;
        row.finishedSize = std::min(finishedSize, totalSize);
        if (row.finishedSize > 0) row.state = row.finishedSize < row.totalSize ? JobState::inProgress : JobState::done;
        if (done) {
            row.state = JobState::done;
        } else if (cancel || error == kJobSkipped) {
            row.state = JobState::done;
            row.err = kJobSkipped;
        } else if (!error.isEmpty()) {
            row.state = JobState::error;
            row.err = error;
        }
        if (sampling) {
            row.speed = double(transferred - row.lastTransferred);
            row.lastTransferred = transferred;
        }
    });
}

void CmFileModel::onFileRemove(const QString& text) {
    const QJsonObject o = objectOf(decodeJson(text));
    const qint64 connId = intOf(o, "connId");
    const qint64 id = intOf(o, "id");
    const QString path = textOf(o, "path");
    const bool dir = boolOf(o, "dir");
    CmFileLogList& list = listOf(connId);
    qsizetype folded = 0;
    list.update([&](QList<CmFileLog>& rows) {
        if (dir)
            folded = rows.removeIf([&](const CmFileLog& r) { return r.action == CmFileAction::remove && liesInside(r.path, path); });
        CmFileLog row;
        row.state = JobState::done;
        row.id = id;
        row.path = path;
        row.action = CmFileAction::remove;
        rows.append(row);
    });
    if (sidePageShows && sidePageShows(connId)) return;
    if (std::shared_ptr<Observable<int>> count = unreadOf ? unreadOf(connId) : nullptr) {
        int n = count->value();
        if (n >= folded) n -= int(folded);
        count->set(n + 1);
    }
}

void CmFileModel::onDirCreate(const QString& text) {
    const QJsonObject o = objectOf(decodeJson(text));
    const qint64 connId = intOf(o, "connId");
    CmFileLog row;
    row.state = JobState::done;
    row.id = intOf(o, "id");
    row.path = textOf(o, "path");
    row.action = CmFileAction::createDir;
    boolOf(o, "dir");
    listOf(connId).append(row);
    addUnread(connId);
}

void CmFileModel::onRename(const QString& text) {
    const QJsonObject o = objectOf(decodeJson(text));
    const qint64 connId = intOf(o, "connId");
    CmFileLog row;
    row.state = JobState::done;
    row.path = textOf(o, "path") + QStringLiteral(" -> ") + textOf(o, "newName");
    row.action = CmFileAction::rename;
    listOf(connId).append(row);
    addUnread(connId);
}
