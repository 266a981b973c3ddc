// The event dispatcher of FfiModel: global events that no named handler took, and later the
// session's own stream items, go to the models of the owning bundle.
#include "models/model.h"
#include "foundation/window_context.h"
#include "models/native_model.h"
#include "models/chat_model.h"
#include "models/server_model.h"

#include <QDebug>

namespace {
// A plain function: the dispatcher's coroutine holds only the weak link it was given.
QCoro::Task<> dispatchTo(QPointer<FfiModel> model, QJsonObject evt) {
    if (!model) co_return;
    model->handleEvent(evt);
}
}  // namespace

bool FfiModel::handleEvent(const QJsonObject& evt) {
    if (!_parent) return false;
    if (_parent->serverModel && _parent->serverModel->handleEvent(evt)) return true;
    if (_parent->chatModel && _parent->chatModel->handleEvent(evt)) return true;
    return false;
}

QCoro::Task<> FfiModel::updateEventListener(QString sessionId_, QString peerId) {
    Q_UNUSED(sessionId_);
    Q_UNUSED(peerId);
    if (!_parent) co_return;
    QPointer<FfiModel> self(this);
    // Named first: a temporary inside a co_await expression is not safe with every compiler.
    PlatformFFI::EventHandler handler = [self](QJsonObject evt) { return dispatchTo(self, std::move(evt)); };
    auto installing = _parent->context().platform().setEventCallback(std::move(handler));
    co_await std::move(installing);
}
