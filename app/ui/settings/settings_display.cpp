/*
 * Builds the Display tab from cards, each reading its current value from the core synchronously
 * while it is built. A change to a default is written with an asynchronous set call and then
 * rebuild() runs, so the page shows what was stored. Options that the context reports as fixed get
 * no change handler. The free functions parse the core's JSON answers about hardware codecs and
 * privacy-mode implementations, and choose the text written for on/off defaults. _customQuality
 * remembers the last custom quality block, so a rebuild can flush a value that block still holds
 * before replacing it.
 */
#include "ui/settings/settings_display.h"

#include "bridge/kestrine.h"
#include "foundation/number_text.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/custom_image_quality.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace {
const QString kImageQuality = QStringLiteral("image_quality");
const QString kCustomQuality = QStringLiteral("custom_image_quality");
const QString kCustomFps = QStringLiteral("custom-fps");
const QString kFileCopyPaste = QStringLiteral("enable-file-copy-paste");

// What a new session uses for a radio card's key while no default is stored (the core answers
// the empty text then): it starts in the original scale with automatic scrolling and balanced
// quality, and lets the codec be chosen automatically. The card shows that value as chosen.
QString valueInForce(const QString& key, const QString& stored) {
    // A stored value is returned unchanged. For example, an empty "view_style" gives "original",
    // and an empty value for a key not in the table gives the empty text, so none of that card's
    // radios is chosen.
    if (!stored.isEmpty()) return stored;
    static const QHash<QString, QString> whenUnset{
        {QStringLiteral("view_style"), QStringLiteral("original")},
        {QStringLiteral("scroll_style"), QStringLiteral("scrollauto")},
        {QStringLiteral("image_quality"), QStringLiteral("balanced")},
        {QStringLiteral("codec-preference"), QStringLiteral("auto")},
    };
    return whenUnset.value(key);
}

// A stored number, or NaN when it is missing or not a number.
double storedNumber(const QString& text) {
    bool ok = false;
    // Leading and trailing spaces are ignored: " 30 " gives 30, while "abc" or "" gives NaN.
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// The function-local static is built on the first call and returned by reference afterwards. Its
// 18 entries are the card's rows, in this order.
const QList<QPair<QString, QString>>& otherDefaultSettings() {
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("View Mode"), QStringLiteral("view_only")},
        {QStringLiteral("show_monitors_tip"), QStringLiteral("show_monitors_toolbar")},
        {QStringLiteral("Collapse toolbar"), QStringLiteral("collapse_toolbar")},
        {QStringLiteral("Show remote cursor"), QStringLiteral("show_remote_cursor")},
        {QStringLiteral("Follow remote cursor"), QStringLiteral("follow_remote_cursor")},
        {QStringLiteral("Follow remote window focus"), QStringLiteral("follow_remote_window")},
        {QStringLiteral("Zoom cursor"), QStringLiteral("zoom-cursor")},
        {QStringLiteral("Show quality monitor"), QStringLiteral("show_quality_monitor")},
        {QStringLiteral("Mute"), QStringLiteral("disable_audio")},
        {QStringLiteral("Enable file copy and paste"), QStringLiteral("enable-file-copy-paste")},
        {QStringLiteral("Disable clipboard"), QStringLiteral("disable_clipboard")},
        {QStringLiteral("Lock after session end"), QStringLiteral("lock_after_session_end")},
        {QStringLiteral("Privacy mode"), QStringLiteral("privacy_mode")},
        {QStringLiteral("True color (4:4:4)"), QStringLiteral("i444")},
        {QStringLiteral("Reverse mouse wheel"), QStringLiteral("reverse_mouse_wheel")},
        {QStringLiteral("swap-left-right-mouse"), QStringLiteral("swap-left-right-mouse")},
        {QStringLiteral("Show displays as individual windows"), QStringLiteral("displays_as_individual_windows")},
        {QStringLiteral("Use all my displays for the remote session"),
         QStringLiteral("use_all_my_displays_for_the_remote_session")},
    };
    return list;
}

QString userDefaultToggleText(const QString& key, bool on, bool customClient) {
    // Traced examples: ("disable_audio", off, normal client) gives "", ("disable_audio", off,
    // custom client) gives "N", and ("enable-file-copy-paste", off, either client) gives "N".
    if (on) return QStringLiteral("Y");
    if (key == kFileCopyPaste || customClient) return QStringLiteral("N");
    return QString();
}

// Reads a JSON object such as {"h264": true}. Keys other than "h264" and "h265" are ignored.
HwCodecs supportedHwCodecs(const QString& json) {
    HwCodecs codecs;
    // Text made only of whitespace counts as empty too.
    if (json.trimmed().isEmpty()) return codecs;  // the core knows none: not an error
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        codecs.error = parse.errorString();
        return codecs;
    }
    if (!doc.isObject()) {
        codecs.error = QStringLiteral("not a map");
        return codecs;
    }
    const QJsonObject map = doc.object();
    // "h264" is read before "h265", so a bad "h265" keeps the h264 flag already read. For example,
    // {"h264":true,"h265":1} gives h264 true plus an error.
    for (const char* name : {"h264", "h265"}) {
        const QJsonValue v = map.value(QLatin1String(name));
        if (v.isUndefined()) continue;  // a missing entry counts as false
        if (!v.isBool()) {
            codecs.error = QStringLiteral("\"%1\" is not a boolean").arg(QLatin1String(name));
            return codecs;
        }
        (qstrcmp(name, "h264") == 0 ? codecs.h264 : codecs.h265) = v.toBool();
    }
    return codecs;
}

std::optional<QList<QPair<QString, QString>>> privacyModeImpls(const QString& json, QString* error) {
    // An engaged empty list, unlike std::nullopt on failure; *error is left untouched here.
    if (json.trimmed().isEmpty()) return QList<QPair<QString, QString>>();  // the core knows none: not an error
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &parse);
    // The error text is written only when the caller passed a pointer.
    auto fail = [&](const QString& why) -> std::optional<QList<QPair<QString, QString>>> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (parse.error != QJsonParseError::NoError) return fail(parse.errorString());
    if (!doc.isArray()) return fail(QStringLiteral("not a list"));
    QList<QPair<QString, QString>> impls;
    for (const QJsonValue& entry : doc.array()) {
        // Any bad entry rejects the whole list, and the entries after it are not read. A pair must
        // have exactly two string elements.
        const QJsonArray pair = entry.toArray();
        if (!entry.isArray() || pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isString())
            return fail(QStringLiteral("an entry is not a [key, name] pair"));
        impls.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return impls;
}

DisplaySettingsTab::DisplaySettingsTab(WindowContext& ctx, QWidget* parent) : SettingsTabPage(ctx, parent) {
    setObjectName(QStringLiteral("settingsDisplay"));
}

void DisplaySettingsTab::build(QVBoxLayout* column) {
    column->addWidget(radioCard(QStringLiteral("Default View Style"), QStringLiteral("view_style"),
                                {{QStringLiteral("Scale original"), QStringLiteral("original")},
                                 {QStringLiteral("Scale adaptive"), QStringLiteral("adaptive")}}));
    column->addWidget(radioCard(QStringLiteral("Default Scroll Style"), QStringLiteral("scroll_style"),
                                {{QStringLiteral("ScrollAuto"), QStringLiteral("scrollauto")},
                                 {QStringLiteral("Scrollbar"), QStringLiteral("scrollbar")}}));
    column->addWidget(radioCard(QStringLiteral("Default Image Quality"), kImageQuality,
                                {{QStringLiteral("Good image quality"), QStringLiteral("best")},
                                 {QStringLiteral("Balanced"), QStringLiteral("balanced")},
                                 {QStringLiteral("Optimize reaction time"), QStringLiteral("low")},
                                 {QStringLiteral("Custom"), QStringLiteral("custom")}}));
    QList<QPair<QString, QString>> codecs{{QStringLiteral("Auto"), QStringLiteral("auto")},
                                          {QStringLiteral("VP8"), QStringLiteral("vp8")},
                                          {QStringLiteral("VP9"), QStringLiteral("vp9")},
                                          {QStringLiteral("AV1"), QStringLiteral("av1")}};
    // A synchronous query. On a parse error the failure is logged, and whatever was read before it
    // is still used.
    const HwCodecs hw = supportedHwCodecs(_ctx->core().mainSupportedHwdecodings());
    if (!hw.error.isEmpty()) qDebug().noquote() << "failed to parse supported hwdecodings, err=" + hw.error;
    // The hardware codecs follow the four software choices, and only when the core reports them.
    if (hw.h264) codecs.append({QStringLiteral("H264"), QStringLiteral("h264")});
    if (hw.h265) codecs.append({QStringLiteral("H265"), QStringLiteral("h265")});
    column->addWidget(radioCard(QStringLiteral("Default Codec"), QStringLiteral("codec-preference"), codecs));
    // privacyCard() returns nullptr when there is nothing to choose, and then no card is added.
    if (QWidget* privacy = privacyCard()) column->addWidget(privacy);
    column->addWidget(otherCard());
}

QWidget* DisplaySettingsTab::radioCard(const QString& title, const QString& key,
                                       const QList<QPair<QString, QString>>& rows) {
    auto* card = new SettingsCard(title);
    card->setProperty("optionKey", key);
    // valueInForce makes a card with nothing stored still mark the default that a new session
    // uses.
    const QString stored = valueInForce(key, _ctx->core().mainGetUserDefaultOption(key));
    std::function<void(const QString&)> onChanged;
    // For a fixed option, onChanged stays empty, and every radio of the card receives that empty
    // handler.
    if (!isOptionFixed(*_ctx, key)) {
        QPointer<DisplaySettingsTab> self(this);
        onChanged = [self, key](const QString& value) {
            if (self) spawn(self->storeAndRebuild(key, value), QStringLiteral("set the default ") + key);
        };
    }
    for (const auto& [label, value] : rows) {
        auto* radio = new SettingsRadio(value, stored, translate(label), onChanged);
        // The object name is "radio:", the key, ":" and the value, for example
        // "radio:scroll_style:scrollbar".
        radio->setObjectName(QStringLiteral("radio:") + key + QLatin1Char(':') + value);
        card->addRow(radio);
    }
    // The custom quality block is added only when the image quality in force is "custom".
    if (key == kImageQuality && stored == QLatin1String("custom")) card->addRow(customQualityBlock());
    return card;
}

// Parameters are taken by value so the coroutine frame keeps its own copies across the suspension;
// references could dangle by then.
QCoro::Task<> DisplaySettingsTab::storeAndRebuild(QString key, QString value) {
    QPointer<DisplaySettingsTab> self(this);
    QPointer<WindowContext> ctx = _ctx;
    if (!ctx) co_return;
    // The write finishes before the rebuild, so the rebuilt page reads the new value.
    co_await ctx->core().mainSetUserDefaultOption(key, value);
    if (self) rebuild();
}

// Same flow as storeAndRebuild, but it writes a core option with mainSetOption instead of a user
// default. It is used for the privacy-mode implementation.
QCoro::Task<> DisplaySettingsTab::storeCoreAndRebuild(QString key, QString value) {
    QPointer<DisplaySettingsTab> self(this);
    QPointer<WindowContext> ctx = _ctx;
    if (!ctx) co_return;
    co_await ctx->core().mainSetOption(key, value);
    if (self) rebuild();
}

QWidget* DisplaySettingsTab::customQualityBlock() {
    Kestrine& core = _ctx->core();
    // A missing or unreadable number falls back to the range defaults two lines below.
    double quality = storedNumber(core.mainGetUserDefaultOption(kCustomQuality));
    double fps = storedNumber(core.mainGetUserDefaultOption(kCustomFps));
    if (std::isnan(quality)) quality = CustomImageQualityRange::kDefaultQuality;
    if (std::isnan(fps)) fps = CustomImageQualityRange::kDefaultFps;
    // A value moved within the last second on the block being replaced is stored now, and the
    // new block shows it (its write may not have reached the core yet).
    if (_customQuality) {
        // Flushing makes the old block write any value it still holds back. That value then
        // overrides the possibly older stored one.
        const CustomImageQualityWidget::Flushed pending = _customQuality->flush();
        if (pending.quality) quality = *pending.quality;
        if (pending.fps) fps = *pending.fps;
    }
    QPointer<WindowContext> ctx = _ctx;
    // Returns an empty Setter when the context is gone or the option is fixed; otherwise each move
    // writes the number as text, without a rebuild.
    auto setter = [ctx](const QString& key) -> CustomImageQualityWidget::Setter {
        if (!ctx || isOptionFixed(*ctx, key)) return {};
        return [ctx, key](double value) {
            if (ctx) spawn(ctx->core().mainSetUserDefaultOption(key, numberText(value)), QStringLiteral("set the default ") + key);
        };
    };
    // The frame rate comes before the quality, both for the values and for the setters.
    auto* block = new CustomImageQualityWidget(_ctx->clock(), fps, quality, setter(kCustomFps), setter(kCustomQuality),
                                               /*showFps=*/true, /*showMoreQuality=*/true);
    block->setFixedWidth(SettingsCard::kWidth - 40);
    // Remembered so that the next rebuild can flush this block.
    _customQuality = block;
    return block;
}

QWidget* DisplaySettingsTab::privacyCard() {
    Kestrine& core = _ctx->core();
    QString error;
    const auto impls = privacyModeImpls(core.mainSupportedPrivacyModeImpls(), &error);
    if (!impls) {
        qDebug().noquote() << "failed to parse supported privacy mode impls, err=" + error;
        return nullptr;
    }
    // Zero or one implementation leaves nothing to choose, so no card is built.
    if (impls->size() < 2) return nullptr;
    // While no choice is stored, the core's default implementation is shown as chosen.
    QString current = core.mainGetOptionSync(QStringLiteral("privacy-mode-impl-key"));
    if (current.isEmpty()) current = core.mainDefaultPrivacyModeImpl();
    auto* card = new SettingsCard(QStringLiteral("Privacy mode"));
    card->setObjectName(QStringLiteral("card:Privacy mode impl"));
    QPointer<DisplaySettingsTab> self(this);
    auto onChanged = [self](const QString& key) {
        if (self)
            spawn(self->storeCoreAndRebuild(QStringLiteral("privacy-mode-impl-key"), key),
                  QStringLiteral("set the privacy mode implementation"));
    };
    // The implementation key is the radio's value, and its name, translated, is the label.
    for (const auto& [key, name] : *impls) {
        auto* radio = new SettingsRadio(key, current, translate(name), onChanged);
        radio->setObjectName(QStringLiteral("radio:privacy-mode-impl-key:") + key);
        card->addRow(radio);
    }
    return card;
}

QWidget* DisplaySettingsTab::otherCard() {
    auto* card = new SettingsCard(QStringLiteral("Other Default Options"));
    // Read once per build and captured by every setter below.
    const bool custom = isCustomClient(*_ctx);
    QPointer<DisplaySettingsTab> self(this);
    for (const auto& [label, key] : otherDefaultSettings()) {
        OptionCheckBoxOptions options;
        QPointer<WindowContext> ctx = _ctx;
        const QString k = key;
        // On only when the stored text is "Y"; not the general option rule.
        options.optGetter = [ctx, k] { return ctx && ctx->core().mainGetUserDefaultOption(k) == QLatin1String("Y"); };
        // The key arrives with each call. When the context is gone, an already finished task is
        // returned instead of a write.
        options.optSetter = [ctx, custom](QString key, bool on) -> QCoro::Task<> {
            if (!ctx) return []() -> QCoro::Task<> { co_return; }();
            return ctx->core().mainSetUserDefaultOption(key, userDefaultToggleText(key, on, custom));
        };
        // Rebuilds after every toggle, whether it turned the option on or off.
        options.update = [self](bool) {
            if (self) self->rebuild();
        };
        card->addRow(new OptionCheckBox(*_ctx, label, key, options));
    }
    return card;
}
