// The session road of the model bundle: registration with the core, the session's stream and the
// routing of each item, the first-frame bookkeeping and the cached-data request of a moved tab.
#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/session/bundle_dialogs.h"
#include "models/cm/chat_model.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"
#include "platform/window_host.h"

#include <QDebug>
#include <QJsonDocument>
#include <QTimer>

namespace {

// Formats the indices as a bracketed list: {0, 2} gives "[0, 2]" and an empty list gives "[]".
QString displaysText(const QList<int>& displays) {
    QStringList parts;
    for (int d : displays) parts << QString::number(d);
    return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

}  // namespace

void FFI::start(const QString& peerId, std::optional<bool> isSharedPassword, std::optional<QString> password,
                const FfiStartOptions& o) {
    // A second call only logs, and leaves the first session and stream in place.
    if (_started) {
        qDebug().noquote() << QStringLiteral("Failed to start the session of ") + peerId +
                                  QStringLiteral(": the bundle was started before");
        return;
    }
    _started = true;
    // closed is cleared because handleItem drops every item while it is set.
    closed = false;
    lastNote.clear();
    // File transfer wins over port forward. Only a default connection resets the chat to client
    // mode and hands the peer id to the canvas and cursor models.
    if (o.isFileTransfer) {
        connType = ConnType::fileTransfer;
    } else if (o.isPortForward) {
        connType = ConnType::portForward;
    } else {
        chatModel->resetClientMode();
        connType = ConnType::defaultConn;
        canvasModel->id = peerId;
        cursorModel->peerId = peerId;
    }

    Kestrine& core = _ctx.core();
    bool joined = false;
    // A tab made here (no tabWindowId) registers a new core session. A moved tab with a display
    // and displays joins the existing session on those displays. A moved tab without a display
    // does neither and only opens a stream.
    if (!o.tabWindowId) {
        // The result is not examined: the stream is opened in any case.
        try {
            // Absent options become empty strings and false. An exception is logged and start
            // carries on.
            const QString result = core.sessionAddSync(sessionId, peerId, o.isFileTransfer, o.isPortForward, o.isRdp,
                                                       o.switchUuid.value_or(QString()), o.forceRelay.value_or(false),
                                                       password.value_or(QString()), isSharedPassword.value_or(false));
            qDebug().noquote() << QStringLiteral("[Session] session_add_sync for ") + peerId + QStringLiteral(": ") +
                                      (result.isEmpty() ? QStringLiteral("ok") : result);
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Failed to add the session of ") + peerId + QStringLiteral(": ") +
                                      currentExceptionText();
        }
    } else if (o.display && !o.displays) {
        // A display without its displays list cannot join, so start returns before any stream is
        // opened.
        qDebug().noquote() << QStringLiteral("Unreachable, failed to add existed session to ") + peerId +
                                  QStringLiteral(", the displays is null while display is ") + QString::number(*o.display);
        return;
    } else if (o.display && o.displays) {
        const QString result = core.sessionAddExistedSync(peerId, sessionId, *o.displays);
        // A non-empty result is an error text from the core, and start returns without a stream.
        if (!result.isEmpty()) {
            qDebug().noquote() << QStringLiteral("Unreachable, failed to add existed session to ") + peerId +
                                      QStringLiteral(", ") + result;
            return;
        }
        ffiModel->pi.currentDisplay = *o.display;
        joined = true;
    }
    // Kept for requestCachedData: the window to ask, and whether a display was given.
    _tabWindowId = o.tabWindowId;
    _display = o.display;

    // A joined session streams only the listed displays.
    _stream = joined ? core.sessionStartWithDisplays(sessionId, peerId, *o.displays) : core.sessionStart(sessionId, peerId);
    // The dispatcher exists before listening begins, so the first event finds it.
    _eventHandler = ffiModel->startEventListener(sessionIdText(), peerId);
    imageModel->updateUserTextureRender();
    try {
        // A throw counts as no GPU texture support, which makes handleItem drop GPU texture
        // notices.
        gpuTextureAvailable = core.mainHasGpuTextureRender();
    } catch (...) {
        gpuTextureAvailable = false;
    }
    // Reset so that the first handled item of a moved tab asks its origin window for cached data.
    _cachedDataRequested = false;

    QPointer<FFI> self(this);
    // Both handlers hold only a weak link, so items that come after the bundle is destroyed are
    // ignored.
    _stream.listen([self](const EventToUI& item) {
        if (self) self->onStreamItem(item);
    },
                   [self, peerId](std::exception_ptr error) {
                       // An error is logged if there is one, and streamEnded is emitted both after
                       // an error and after a normal end.
                       if (error) {
                           try {
                               std::rethrow_exception(error);
                           } catch (...) {
                               qDebug().noquote() << QStringLiteral("Failed to follow the session of ") + peerId +
                                                         QStringLiteral(": ") + currentExceptionText();
                           }
                       }
                       if (self) Q_EMIT self->streamEnded();
                   });
    id = peerId;
    // The textures of the requested display, when the frames come as textures.
    if (connType == ConnType::defaultConn && imageModel->useTextureRender)
        textureModel->updateCurrentDisplay(o.display.value_or(0));
    if (joined) qDebug().noquote() << QStringLiteral("[Session] joined displays ") + displaysText(*o.displays);
}

void FFI::onStreamItem(const EventToUI& item) {
    // Each item starts its own task at once, in arrival order; the tasks are not chained.
    spawn(handleItem(QPointer<FFI>(this), item), QStringLiteral("handle a session item"));
}

QCoro::Task<> FFI::handleItem(QPointer<FFI> self, EventToUI item) {
    // Items that come after close() or after a close event are dropped and are not counted.
    if (!self || self->closed) co_return;
    ++self->_handledItems;
    // The zero-delay timer starts the request on a later pass of the event loop, and the flag
    // makes it happen once per start. The timer is parented to the bundle, so it does not fire if
    // the bundle goes first.
    if (self->_tabWindowId && !self->_cachedDataRequested) {
        self->_cachedDataRequested = true;
        QTimer::singleShot(0, self.data(), [self]() { spawn(requestCachedData(self), QStringLiteral("get the cached session data")); });
    }

    if (const EventToUI_Event* e = item.event()) {
        // The literal text "close" ends the session loop: closed is set, so every later item is
        // dropped.
        if (e->field0 == QLatin1String("close")) {
            self->closed = true;
            qDebug().noquote() << "Exit session event loop";
            co_return;
        }
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(e->field0.toUtf8(), &error);
        // Text that is not a JSON object is logged, with the parse error or "not an object", and
        // skipped.
        if (!doc.isObject()) {
            const QString cause = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object");
            qDebug().noquote() << QStringLiteral("json.decode fail1(): ") + cause + QStringLiteral(", ") + e->field0;
            co_return;
        }
        // A copy: the dispatcher keeps only weak links, so the bundle may go while it runs.
        FfiModel::Dispatcher handler = self->_eventHandler;
        // Only this item's task waits for the dispatcher; other items run in their own tasks.
        co_await handler(doc.object());
        co_return;
    }

    if (const EventToUI_Rgba* r = item.rgba()) {
        co_await self->onRgbaNotice(r->field0);
        co_return;
    }

    if (const EventToUI_Texture* t = item.texture()) {
        qDebug().noquote() << QStringLiteral("EventToUI_Texture display:%1, gpuTexture:%2")
                                  .arg(t->field0)
                                  .arg(t->field1 ? QStringLiteral("true") : QStringLiteral("false"));
        // A CPU texture is always accepted, and a GPU texture only when the core reported support.
        if (!t->field1 || self->gpuTextureAvailable) {
            self->textureModel->setTextureType(t->field0, t->field1);
            // A texture notice counts as the first image too, just as an RGBA frame does.
            co_await self->onEvent2UIRgba();
        } else {
            qDebug().noquote() << "the gpuTexture is not supported.";
        }
    }
}

QCoro::Task<> FFI::onRgbaNotice(int display) {
    QPointer<FFI> self(this);
    // The session id and the platform are taken before any await, because the bundle may be
    // destroyed while this task is suspended.
    const QUuid sid = sessionId;
    QPointer<PlatformFFI> platform(&_ctx.platform());
    std::optional<QByteArrayView> frame;
    // Every frame is shown, whatever the current display: a peer without multi-session support
    // sends the display it captures as display 0.
    try {
        // A size of 0 or less leaves frame empty.
        const qint64 size = platform->getRgbaSize(sid, display);
        // A vanished frame (no size or no buffer) goes straight back.
        if (size > 0) frame = platform->getRgba(sid, display, size);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to fetch the frame of display %1: ").arg(display) + currentExceptionText();
    }
    // Without a frame the core's buffer is released at once so the next one can come, and nothing
    // is shown.
    if (!frame) {
        try {
            platform->nextRgba(sid, display);
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Failed to release the frame of display %1: ").arg(display) +
                                      currentExceptionText();
        }
        co_return;
    }
    // The first-frame bookkeeping runs before the frame is handed on.
    co_await onEvent2UIRgba();
    if (!self) {
        // The bundle went meanwhile: the frame still goes back to the core.
        if (platform) platform->nextRgba(sid, display);
        co_return;
    }
    // From here the image model owns the frame and its release.
    co_await imageModel->onRgba(display, *frame);
}

QCoro::Task<> FFI::onEvent2UIRgba() {
    QPointer<FFI> self(this);
    FfiModel& m = *ffiModel;
    // The first frame after the dialog was shown clears the flag and stops the timer, so no OS
    // password is sent, and then dismisses the tagged dialog.
    if (m.waitForImageDialogShow.value()) {
        m.waitForImageDialogShow.set(false);
        if (m.waitForImageTimer) m.waitForImageTimer->stop();
        // hasDialogManager avoids making a dialog manager only to dismiss from it.
        if (hasDialogManager()) clearWaitingForImage(dialogManager(), sessionIdText());
    }
    // On the first frame every dialog goes, the view and scroll styles are updated, and then each
    // first-image callback runs with the peer id.
    if (m.waitForFirstImage.value()) {
        m.waitForFirstImage.set(false);
        if (hasDialogManager()) dialogManager().dismissAll();
        co_await canvasModel->updateViewStyle();
        if (!self) co_return;
        co_await canvasModel->updateScrollStyle();
        if (!self) co_return;
        // A copy: a callback must not change the list being walked.
        const auto callbacks = imageModel->callbacksOnFirstImage;
        // The peer id is copied because a callback could change id while the loop runs.
        const QString peerId = id;
        for (const auto& callback : callbacks) callback(peerId);
    }
}

QCoro::Task<> FFI::requestCachedData(QPointer<FFI> self) {
    if (!self || !self->_tabWindowId) co_return;
    const QString peerId = self->id;
    // close is true when the tab moved without a display, and false when a display was given.
    const QJsonObject request{{QStringLiteral("id"), peerId}, {QStringLiteral("close"), !self->_display.has_value()}};
    QPointer<WindowContext> ctx(&self->_ctx);
    // The origin window is found by its id, and its reply is read as JSON text.
    const QVariant reply = co_await WindowHost::instance().invokeMethod(
        self->_ctx, *self->_tabWindowId, QStringLiteral("get_cached_session_data"),
        QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    // After each await both the bundle and the window are checked again, since either may have
    // gone.
    if (!self || !ctx) co_return;
    const QString text = reply.toString();
    // An invalid, null or empty reply ends the request with only a log.
    if (!reply.isValid() || reply.isNull() || text.isEmpty()) {
        qDebug().noquote() << "Unreachable, the cached data is empty.";
        co_return;
    }
    const std::optional<CachedPeerData> data = CachedPeerData::fromString(text);
    if (!data) {
        qDebug().noquote() << "Unreachable, the cached data cannot be decoded.";
        co_return;
    }
    // Permissions are set before the cached peer data is applied.
    self->ffiModel->setPermissions(data->permissions);
    co_await self->ffiModel->handleCachedPeerData(*data, peerId);
    if (!self || !ctx) co_return;
    // The video is refreshed, then the core is asked for the init messages of the restored current
    // display.
    co_await sessionRefreshVideo(ctx, self->sessionId, self->ffiModel->pi);
    if (!self || !ctx) co_return;
    co_await ctx->core().sessionRequestNewDisplayInitMsgs(self->sessionId, self->ffiModel->pi.currentDisplay);
}

void FFI::login(const QString& osUsername, const QString& osPassword, const QUuid& sid, const QString& password,
                bool remember) {
    // Runs as a detached task, so the call returns before the core answers.
    spawn(_ctx.core().sessionLogin(sid, osUsername, osPassword, password, remember), QStringLiteral("log in to the peer"));
}

void FFI::send2FA(const QUuid& sid, const QString& code, bool trustThisDevice) {
    spawn(_ctx.core().sessionSend2Fa(sid, code, trustThisDevice), QStringLiteral("send the 2FA code"));
}

// The task always completes with false, whatever the method and arguments.
QCoro::Task<bool> FFI::invokeMethod(QString, QVariant) { co_return false; }

void initializeCursorAndCanvas(FFI& ffi) {
    const auto& rect = ffi.ffiModel->rect;
    // Without a rect the origin is 0, 0.
    ffi.cursorModel->updateDisplayOrigin(rect ? rect->left() : 0, rect ? rect->top() : 0, true);
}

void clearWaitingForImage(BundleDialogs& dialogManager, const QString& sessionId) {
    // The tag is the session id text followed by "-waiting-for-image".
    dialogManager.dismissByTag(sessionId + QStringLiteral("-waiting-for-image"));
}
