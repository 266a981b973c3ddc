/*
 * Keeps one log table of file operations per client connection and fills it from the core's
 * file-log events. onFileTransferLog picks the event's one record kind, decodes its JSON text and
 * hands it to a handler. Every handler runs its changes through a CmFileLogEdit, which removes
 * rows first, changes rows in place and holds appended rows back until finish announces them all
 * on the table at once. The seams sidePageShows and unreadOf decide whether new rows raise a
 * client's unread count, and elapsedMs decides when a transfer event samples speed.
 * updateCurrentClientId picks the table that currentJobTable returns.
 */
#include "models/cm/cm_file_model.h"

#include "foundation/checked_number.h"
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

// Thrown for any malformed event text or record; onFileTransferLog catches it as a std::exception
// and logs its message.
struct RecordError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QJsonValue decodeJson(const QString& text) {
    QJsonParseError error;
    // Wrapped, so a bare value decodes as well as an object or a list.
    const QJsonDocument doc = QJsonDocument::fromJson(("[" + text + "]").toUtf8(), &error);
    // Exactly one wrapped element must come out, so "1,2", which wraps to [1,2], fails. The
    // message carries at most the first 200 characters of the text.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw RecordError("FormatException: not JSON: " + text.left(200).toStdString());
    return doc.array().at(0);
}

// A missing or null key reads as 0. Any other value must be a whole JSON number that
// checked::toInt accepts as qint64, so 3.5, "3" or true throw a RecordError that names the key.
qint64 intOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return 0;
    const double d = v.toDouble();
    const std::optional<qint64> n = v.isDouble() && std::trunc(d) == d ? checked::toInt<qint64>(d) : std::nullopt;
    if (!n) throw RecordError(std::string("type error: \"") + key + "\" is not an integer");
    return *n;
}

// "id" of a transfer: an integer or its decimal text; 0 when not a number.
qint64 idOf(const QJsonObject& o) {
    const QJsonValue v = o.value(QLatin1String("id"));
    // Text ids parse as base 10: "12" gives 12 and "x12" gives 0. Fractional numbers such as 2.5,
    // and whole ones outside qint64, also give 0, but a boolean, list or object throws.
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    if (v.isUndefined() || v.isNull()) return 0;
    if (!v.isDouble()) throw RecordError("type error: \"id\" is not an integer");
    const double d = v.toDouble();
    return std::trunc(d) == d ? checked::toInt<qint64>(d).value_or(0) : 0;
}

// A missing or null key reads as an empty QString; a non-text value throws.
QString textOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return QString();
    if (!v.isString()) throw RecordError(std::string("type error: \"") + key + "\" is not a text");
    return v.toString();
}

// A missing or null key reads as false; a non-boolean value throws.
bool boolOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return false;
    if (!v.isBool()) throw RecordError(std::string("type error: \"") + key + "\" is not a boolean");
    return v.toBool();
}

QJsonObject objectOf(const QJsonValue& v) {
    // A list or bare value where a record is expected throws.
    if (!v.isObject()) throw RecordError("type error: the record is not an object");
    return v.toObject();
}

// Whether the path lies inside the directory (a separator follows the directory's text).
bool liesInside(const QString& path, const QString& dir) {
    if (!path.startsWith(dir) || path.size() <= dir.size()) return false;
    // With dir "/a/b", "/a/b/c" lies inside. "/a/bc" does not, because the next character is 'c',
    // and neither does "/a/b" itself, because no character follows.
    const QChar next = path.at(dir.size());
    return next == QLatin1Char('/') || next == QLatin1Char('\\');
}

}  // namespace

// The changes of one event to one table. Removals happen (and are announced) at once; changes
// in place are announced, and appended rows join the table, when the event is through.
class CmFileLogEdit {
public:
    // _existing starts as the row count before the event. Indexes at or above it address the
    // held-back appended rows, and removeIf lowers it to the count left after the removals.
    explicit CmFileLogEdit(CmFileLogTable& table) : _table(table), _existing(table._rows.size()) {}

    // Changes the row in place (an appended one too); a row that was there before the event
    // counts as changed when the change altered it.
    void change(qsizetype index, const std::function<void(CmFileLog&)>& fn) {
        // Appended rows are not in the table yet, so no change range is kept for them; finish
        // announces them as appended.
        if (index >= _existing) {
            fn(_appended[index - _existing]);
            return;
        }
        CmFileLog& row = _table._rows[index];
        const CmFileLog before = row;
        fn(row);
        // A change that leaves the row equal to its copy adds nothing to the announced range.
        // Otherwise the range widens to cover the index, so changes at 7 and then at 3 give 3..7.
        if (row == before) return;
        if (_update.changedFirst < 0 || index < _update.changedFirst) _update.changedFirst = index;
        _update.changedLast = std::max(_update.changedLast, index);
    }
    // Appends a row when the event is through; its index from then on.
    qsizetype append(CmFileLog row) {
        const qsizetype index = _existing + _appended.size();
        // Recording the index at once lets indexOfId find a row appended earlier in the same
        // event, so a second record with that id changes that row instead of appending another. An
        // id already in the table keeps its first index.
        if (!_table._firstOfId.contains(row.id)) _table._firstOfId.insert(row.id, index);
        _appended.append(std::move(row));
        return index;
    }
    // Removes the rows that `pred` picks, before anything else of the event; their number.
    qsizetype removeIf(const std::function<bool(const CmFileLog&)>& pred) {
        // Must run before any change or append of the event, because their indexes would shift
        // under the removal.
        Q_ASSERT(_appended.isEmpty() && _update.changedFirst < 0);
        QList<CmFileLog>& rows = _table._rows;
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (pred(rows[i])) _update.removed.append(i);
        if (_update.removed.isEmpty()) return 0;
        // In runs from the last, so that the indexes of each run still hold when it goes.
        const QList<qsizetype>& removed = _update.removed;
        for (qsizetype end = removed.size(); end > 0;) {
            qsizetype start = end - 1;
            while (start > 0 && removed[start - 1] == removed[start] - 1) --start;
            const qsizetype first = removed[start], last = removed[end - 1];
            Q_EMIT _table.rowsAboutToBeRemoved(first, last);
            rows.remove(first, last - first + 1);
            Q_EMIT _table.rowsRemoved(first, last);
            end = start;
        }
        // Appends made after the removal are numbered from the rows that remain.
        _existing = rows.size();
        // Every stored index may have shifted, so the map is rebuilt. Walking from the end lets
        // the lowest index of a repeated id win.
        _table._firstOfId.clear();
        for (qsizetype i = rows.size() - 1; i >= 0; --i) _table._firstOfId.insert(rows[i].id, i);
        return removed.size();
    }
    // Announces the changes and appends the new rows, once.
    void finish() {
        // A second call announces nothing.
        if (_done) return;
        _done = true;
        if (_update.changedFirst >= 0) Q_EMIT _table.rowsChanged(_update.changedFirst, _update.changedLast);
        if (!_appended.isEmpty()) {
            const qsizetype first = _existing, last = _existing + _appended.size() - 1;
            Q_EMIT _table.rowsAboutToBeAppended(first, last);
            // Rows join the table between the about-to and the done signals, so a connected view
            // sees the count change only inside that pair.
            _table._rows.append(std::move(_appended));
            _appended.clear();
            Q_EMIT _table.rowsAppended(first, last);
            _update.appendedFirst = first;
        }
        // updated fires only when something was removed, changed or appended.
        if (!_update.isEmpty()) Q_EMIT _table.updated(_update);
    }

private:
    CmFileLogTable& _table;
    qsizetype _existing;
    QList<CmFileLog> _appended;
    CmFileLogUpdate _update;
    bool _done = false;
};

namespace {

// Runs the edits of one event on a table and announces them once, also when a record of the
// event turns out malformed (the rows changed before it stay changed).
template <typename Fn>
void editTable(CmFileLogTable& table, Fn&& fn) {
    CmFileLogEdit edit(table);
    try {
        fn(edit);
    } catch (...) {
        edit.finish();
        throw;
    }
    edit.finish();
}

CmFileLog doneRow(qint64 id, const QString& path, CmFileAction action) {
    CmFileLog row;
    // Removal, folder and rename rows are complete when logged, so they start in the done state.
    row.state = JobState::done;
    row.id = id;
    row.path = path;
    row.action = action;
    return row;
}

}  // namespace

QString CmFileLog::display() const {
    const QString key = displayKey();
    // A paused row has an empty key, which is returned without going through translate.
    return key.isEmpty() ? key : translate(key);
}

QString CmFileLog::displayKey() const {
    // Checked before the switch, because a skipped job is also in the done state and would
    // otherwise read "Finished".
    if (state == JobState::done && err == kJobSkipped) return QStringLiteral("Skipped");
    switch (state) {
    case JobState::none: return QStringLiteral("Waiting");
    case JobState::inProgress: return QStringLiteral("Transfer file");
    case JobState::done: return QStringLiteral("Finished");
    case JobState::error: return QStringLiteral("Error");
    case JobState::paused: return QString();
    }
    return {};
}

CmFileModel::CmFileModel(QPointer<FFI> parent) : _parent(std::move(parent)) {
    // Each default seam holds a QPointer to the bundle, so a seam called after the bundle is gone
    // answers false or null instead of reaching into it.
    QPointer<FFI> p = _parent;
    sidePageShows = [p](qint64 connId) {
        if (!p || !p->chatModel || !p->serverModel || !p->chatModel->isShowCMSidePage()) return false;
        const DesktopTabState& state = p->serverModel->tabController().state();
        // The side page counts as showing a client only while the chat model shows it and the
        // selected tab's key is the client's id in decimal, such as "42" for connection 42. An
        // out-of-range selection counts as not showing.
        return state.selected >= 0 && state.selected < state.tabs.size() &&
               state.tabs[state.selected].key == QString::number(connId);
    };
    unreadOf = [p](qint64 connId) -> std::shared_ptr<Observable<int>> {
        if (!p || !p->serverModel) return nullptr;
        // Answers the counter of the first client with this id, or null when no client has it.
        for (const Client& c : p->serverModel->clients())
            if (c.id == connId) return c.unreadChatCount;
        return nullptr;
    };
    elapsedMs = [this]() {
        // The stopwatch starts on the first reading, so the first call returns about 0.
        if (!_stopwatch.isValid()) _stopwatch.start();
        return _stopwatch.elapsed();
    };
}

CmFileModel::~CmFileModel() = default;

const CmFileLogTable& CmFileModel::currentJobTable() const {
    // A negative id means no client is selected; a selected id without a table also falls back to
    // the empty _noClient table.
    const CmFileLogTable* table = _currentId < 0 ? nullptr : jobTable(_currentId);
    return table ? *table : _noClient;
}

const CmFileLogTable* CmFileModel::jobTable(qint64 connId) const {
    auto it = _jobTables.constFind(connId);
    return it == _jobTables.cend() ? nullptr : it->get();
}

CmFileLogTable& CmFileModel::tableOf(qint64 connId) {
    // A client's rows are kept from its first event on, whether or not its tab was selected yet.
    std::shared_ptr<CmFileLogTable>& table = _jobTables[connId];
    // The table itself lives behind the shared_ptr, so references handed out stay valid when the
    // hash grows.
    if (!table) table = std::make_shared<CmFileLogTable>();
    return *table;
}

void CmFileModel::updateCurrentClientId(qint64 id) {
    tableOf(id);
    QPointer<CmFileModel> self(this);
    // The switch waits for the next event-loop turn and is dropped if the model is gone by then.
    // Selecting the id that is already current emits nothing.
    QTimer::singleShot(0, this, [this, id]() {
        if (_currentId == id) return;
        _currentId = id;
        Q_EMIT currentJobTableChanged();
    });
}

void CmFileModel::addUnread(qint64 connId, int rows) {
    // Nothing is counted while the side page shows this client, and rows of a client without a
    // counter go uncounted.
    if (sidePageShows && sidePageShows(connId)) return;
    if (std::shared_ptr<Observable<int>> count = unreadOf ? unreadOf(connId) : nullptr) count->set(count->value() + rows);
}

void CmFileModel::onFileTransferLog(const QJsonObject& event) {
    // Only the first of these keys found in the event is handled, in this order; the loop returns
    // after it.
    static const char* const keys[] = {"transfer", "remove", "create_dir", "rename"};
    for (const char* key : keys) {
        const QJsonValue v = event.value(QLatin1String(key));
        if (v.isUndefined()) continue;
        // A handler's error is logged here and not passed on. Rows the handler changed before the
        // error stay changed and are still announced.
        try {
            if (!v.isString()) throw RecordError(std::string("type error: \"") + key + "\" is not a JSON text");
            const QString text = v.toString();
            if (qstrcmp(key, "transfer") == 0) onFileTransfer(text);
            else if (qstrcmp(key, "remove") == 0) onFileRemove(text);
            else if (qstrcmp(key, "create_dir") == 0) onDirCreate(text);
            else onRename(text);
        } catch (const std::exception& e) {
            const QString error = QString::fromUtf8(e.what());
            // Only transfer errors carry the handler's name as a prefix.
            qDebug().noquote() << (qstrcmp(key, "transfer") == 0 ? QStringLiteral("onFileTransferLog: ") + error : error);
        }
        return;
    }
}

namespace {

// One job record of a "transfer" event, every key read before anything changes.
struct JobRecord {
    qint64 connId, id, totalSize, finishedSize, transferred;
    QString path, error;
    bool isRemote, done, cancel;

    static JobRecord read(const QJsonObject& r) {
        // All keys are read before any row changes, so a record with one bad key throws before its
        // row is touched.
        return JobRecord{intOf(r, "connId"),       idOf(r),           intOf(r, "totalSize"),  intOf(r, "finishedSize"),
                         intOf(r, "transferred"),  textOf(r, "path"), textOf(r, "error"),     boolOf(r, "isRemote"),
                         boolOf(r, "done"),        boolOf(r, "cancel")};
    }
    void applyTo(CmFileLog& row, bool sampling) const {
        row.id = id;
        row.action = isRemote ? CmFileAction::remoteToLocal : CmFileAction::localToRemote;
        row.path = path;
        row.totalSize = totalSize;
        // finishedSize is clamped to totalSize, and a positive value sets the state from progress.
        // 50 of 100 gives inProgress, and 100 or 120 of 100 gives done; 0 leaves the state as it
        // was.
        row.finishedSize = std::min(finishedSize, totalSize);
        if (row.finishedSize > 0) row.state = row.finishedSize < row.totalSize ? JobState::inProgress : JobState::done;
        // The flags then override that state in order: done first, then a cancel or the skip
        // marker as error text (done, with err set to the marker), then any other error text.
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
            // speed is the growth of transferred since the row's last sampled record, so 5000
            // after 2000 gives 3000. Between samples, speed and lastTransferred stay as they were.
            row.speed = double(transferred - row.lastTransferred);
            row.lastTransferred = transferred;
        }
    }
};

}  // namespace

void CmFileModel::onFileTransfer(const QString& text) {
    const QJsonValue value = decodeJson(text);
    const qint64 now = elapsedMs();
    // One decision covers the whole event. With _lastElapsed at 0, a reading of 1000 samples (1000
    // > 999) and a reading of 999 does not; a sampling event moves _lastElapsed to now.
    const bool sampling = now - _lastElapsed > kSampleMs;
    if (sampling) _lastElapsed = now;
    QJsonArray records;
    // A single object is handled as a list of one; a bare value that is neither an object nor a
    // list throws.
    if (value.isArray()) records = value.toArray();
    else records.append(objectOf(value));
    // A list may name several clients; each table announces its changes once.
    std::vector<std::pair<CmFileLogTable*, std::unique_ptr<CmFileLogEdit>>> edits;
    // Edits are matched by table address in a linear search.
    auto editOf = [&](qint64 connId) -> CmFileLogEdit& {
        CmFileLogTable* table = &tableOf(connId);
        for (auto& [t, edit] : edits)
            if (t == table) return *edit;
        edits.emplace_back(table, std::make_unique<CmFileLogEdit>(*table));
        return *edits.back().second;
    };
    // New rows raise their client's unread count, once per event.
    QHash<qint64, int> newRows;
    auto finishAll = [&] {
        for (auto& entry : edits) entry.second->finish();
        for (auto it = newRows.cbegin(); it != newRows.cend(); ++it) addUnread(it.key(), it.value());
    };
    try {
        for (const QJsonValue& v : std::as_const(records)) {
            const JobRecord record = JobRecord::read(objectOf(v));
            CmFileLogEdit& edit = editOf(record.connId);
            CmFileLogTable& table = tableOf(record.connId);
            // indexOfId also sees rows appended earlier in this event, so a repeated id within one
            // list updates a single row.
            qsizetype index = table.indexOfId(record.id);
            if (index < 0) {
                CmFileLog fresh;
                fresh.id = record.id;
                index = edit.append(fresh);
                ++newRows[record.connId];
            }
            edit.change(index, [&](CmFileLog& row) { record.applyTo(row, sampling); });
        }
    } catch (...) {
        // On a malformed record, every table still announces the records before it, and their new
        // rows still count as unread, before the error goes on.
        finishAll();
        throw;
    }
    finishAll();
}

void CmFileModel::onFileRemove(const QString& text) {
    const QJsonObject o = objectOf(decodeJson(text));
    const qint64 connId = intOf(o, "connId");
    // The id is read with intOf, so here a text id throws where a transfer record's id would be
    // parsed.
    const qint64 id = intOf(o, "id");
    const QString path = textOf(o, "path");
    const bool dir = boolOf(o, "dir");
    qsizetype folded = 0;
    editTable(tableOf(connId), [&](CmFileLogEdit& edit) {
        // A directory removal folds the earlier removal rows of paths inside it into its own row.
        // With rows for "/d/a" and "/d/b", removing "/d" takes both out and appends one row for
        // "/d".
        if (dir)
            folded = edit.removeIf([&](const CmFileLog& r) { return r.action == CmFileAction::remove && liesInside(r.path, path); });
        edit.append(doneRow(id, path, CmFileAction::remove));
    });
    if (sidePageShows && sidePageShows(connId)) return;
    if (std::shared_ptr<Observable<int>> count = unreadOf ? unreadOf(connId) : nullptr) {
        int n = count->value();
        // The folded rows leave the count only when it holds at least as many, and then the new
        // row adds one: a count of 5 with 3 folded becomes 3, and a count of 2 with 3 folded also
        // becomes 3.
        if (n >= folded) n -= int(folded);
        count->set(n + 1);
    }
}

void CmFileModel::onDirCreate(const QString& text) {
    const QJsonObject o = objectOf(decodeJson(text));
    const qint64 connId = intOf(o, "connId");
    const CmFileLog row = doneRow(intOf(o, "id"), textOf(o, "path"), CmFileAction::createDir);
    // The value is not used; reading it only makes a non-boolean "dir" throw before anything is
    // appended.
    boolOf(o, "dir");
    editTable(tableOf(connId), [&](CmFileLogEdit& edit) { edit.append(row); });
    addUnread(connId);
}

void CmFileModel::onRename(const QString& text) {
    const QJsonObject o = objectOf(decodeJson(text));
    const qint64 connId = intOf(o, "connId");
    // A rename row has id 0, and its path joins "path" and "newName" as "old -> new".
    const CmFileLog row = doneRow(0, textOf(o, "path") + QStringLiteral(" -> ") + textOf(o, "newName"), CmFileAction::rename);
    editTable(tableOf(connId), [&](CmFileLogEdit& edit) { edit.append(row); });
    addUnread(connId);
}
