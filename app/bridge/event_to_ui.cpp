/*
 * Gives EventToUI a readable text and a hash that agrees with its equality.
 */
#include "bridge/event_to_ui.h"

QString EventToUI::toString() const {
    if (auto* e = event()) return QStringLiteral("EventToUI.event(field0: %1)").arg(e->field0);
    if (auto* r = rgba()) return QStringLiteral("EventToUI.rgba(field0: %1)").arg(r->field0);
    // Neither an event nor an rgba, so the variant holds a texture here.
    const auto& t = std::get<EventToUI_Texture>(_v);
    return QStringLiteral("EventToUI.texture(field0: %1, field1: %2)")
        .arg(t.field0)
        .arg(t.field1 ? QStringLiteral("true") : QStringLiteral("false"));
}

size_t qHash(const EventToUI& item, size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    // The alternative's index goes into the seed first, so values of different alternatives hash
    // from different starting points.
    seed = combine(seed, item.value().index());
    if (auto* e = item.event()) return combine(seed, e->field0);
    if (auto* r = item.rgba()) return combine(seed, r->field0);
    const auto* t = item.texture();
    return combine(combine(seed, t->field0), t->field1);
}
