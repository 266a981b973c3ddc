/*
 * Builds the peer-tab state once from the core. Build switches decide which tabs are enabled.
 * Three local UI options give visibility, order and the current tab. Each option is read in its
 * own try block, so a broken option only keeps that option's default. After loading, a current tab
 * that is hidden or disabled is moved to the first shown tab. isVisibleEnabled and
 * visibleEnabledOrderedIndexs combine visibility and enablement on each call. setShiftDown
 * notifies listeners only while multi-selection is on.
 */
#include "models/addressbook/peer_tab_model.h"

#include "foundation/checked_number.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace {

// Throws on unparsable text or on a document that is not a list. The constructor catches the throw
// and keeps the defaults.
QJsonArray parseList(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) throw std::runtime_error(error.errorString().toStdString());
    if (!doc.isArray()) throw std::runtime_error("not a JSON list");
    return doc.array();
}

// A core switch; a failing core counts as "not disabled".
bool coreFlag(Kestrine& core, bool (Kestrine::*flag)()) {
    try {
        // Calls whichever switch the member pointer names, for example &Kestrine::isDisableAb.
        return (core.*flag)();
    } catch (...) {
        qDebug().noquote() << "Failed to read a build switch of the peer tabs: " + currentExceptionText();
        return false;
    }
}

}  // namespace

PeerTabModel::PeerTabModel(WindowContext* ctx) {
    if (!ctx || !ctx->hasCore()) return;
    Kestrine& core = ctx->core();
    // A disabled account switches off both the address-book tab (3) and the group tab (4),
    // whatever their own switches say. Tabs 0 to 2 stay enabled.
    const bool accountDisabled = coreFlag(core, &Kestrine::isDisableAccount);
    _tabEnabled[3] = !coreFlag(core, &Kestrine::isDisableAb) && !accountDisabled;
    _tabEnabled[4] = !coreFlag(core, &Kestrine::isDisableGroupPanel) && !accountDisabled;

    try {
        const QString text = core.getLocalUiOption(QStringLiteral("peer-tab-visible"));
        if (!text.isEmpty()) {
            const QJsonArray list = parseList(text);
            // A list of any other length is ignored whole. Inside a five-element list, entries
            // that are not booleans keep their default. So [false, 1, true, true, true] hides only
            // tab 0.
            if (list.size() == kTabCount) {
                for (int i = 0; i < kTabCount; ++i) {
                    if (list.at(i).isBool()) _isVisible[i] = list.at(i).toBool();
                }
            }
        }
    } catch (...) {
        qDebug().noquote() << "failed to get peer tab visible list:" + currentExceptionText();
    }

    try {
        const QString text = core.getLocalUiOption(QStringLiteral("peer-tab-order"));
        if (!text.isEmpty()) {
            const QJsonArray list = parseList(text);
            if (list.size() == kTabCount) {
                QList<int> order;
                bool integers = true;
                for (const QJsonValue& v : list) {
                    // A value that is not a number becomes -1 and marks the list as not all
                    // integers. Numbers go through checked::toInt with exact rounding.
                    const std::optional<int> i =
                        v.isDouble() ? checked::toInt<int>(v.toDouble(), checked::Rounding::Exact) : std::nullopt;
                    if (!i) integers = false;
                    order << i.value_or(-1);
                }
                QList<int> sorted = order;
                std::sort(sorted.begin(), sorted.end());
                // The order is taken only when it is a permutation of 0..4. [4,3,2,1,0] is taken,
                // while [0,0,1,2,3] sorts differently and is ignored. This also keeps every index
                // used by shown[i] in visibleEnabledOrderedIndexs inside the array.
                if (integers && sorted == QList<int>{0, 1, 2, 3, 4}) _tabOrder = order;
            }
        }
    } catch (...) {
        qDebug().noquote() << "failed to get peer tab order list: " + currentExceptionText();
    }

    try {
        bool ok = false;
        const int index = core.getLocalUiOption(QStringLiteral("peer-tab-index")).trimmed().toInt(&ok);
        // Text that is not a number, or is out of range, falls back to tab 0: "7" gives 0. If the
        // read throws, _currentTab keeps its default of 0.
        _currentTab = ok && index >= 0 && index < kTabCount ? index : 0;
    } catch (...) {
        qDebug().noquote() << "failed to get peer tab index: " + currentExceptionText();
    }

    const QList<int> shown = visibleEnabledOrderedIndexs();
    // With no tab shown at all, the tab read from the option stays current even if it is hidden.
    if (!shown.isEmpty() && !shown.contains(_currentTab)) _currentTab = shown.first();
}

std::array<bool, PeerTabModel::kTabCount> PeerTabModel::isVisibleEnabled() const {
    std::array<bool, kTabCount> out{};
    for (int i = 0; i < kTabCount; ++i) out[i] = _isVisible[i] && _tabEnabled[i];
    return out;
}

QList<int> PeerTabModel::visibleEnabledOrderedIndexs() const {
    const auto shown = isVisibleEnabled();
    QList<int> out;
    // Walks the stored order, so the result follows the user's order. With order [4,0,1,2,3] and
    // tab 4 disabled, it gives [0,1,2,3].
    for (int i : _tabOrder) {
        if (shown[i]) out << i;
    }
    return out;
}

void PeerTabModel::setShiftDown(bool down) {
    // An unchanged state emits nothing. A change outside multi-selection is stored without a
    // signal.
    if (_shiftDown == down) return;
    _shiftDown = down;
    if (multiSelection) Q_EMIT changed();
}
