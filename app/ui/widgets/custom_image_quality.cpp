/*
 * Lets the user pick an image quality, and optionally a frame rate, with sliders, and passes the
 * chosen values on only after a pause. Each slider step is mapped to a value, stored, shown back
 * on the slider and label, and handed to a ValueDebounce that restarts a one-shot timer; when the
 * timer fires, the last value reaches the setter. flush() sends any waiting values at once and
 * reports them, and destroying a debounce flushes it too. The "More" checkbox switches the quality
 * slider between a short range and a long one.
 */
#include "ui/widgets/custom_image_quality.h"

#include "foundation/clock.h"
#include "foundation/translate.h"
#include "ui/widgets/wheel_guard.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

ValueDebounce::ValueDebounce(Clock* clock, std::function<void(double)> setter, QObject* parent)
    : QObject(parent), _setter(std::move(setter)), _timer(new ClockTimer(clock, this)) {}

// The timer is a child: it is still there while this body runs.
ValueDebounce::~ValueDebounce() { flush(); }

std::optional<double> ValueDebounce::flush() {
    // With no timer running, nothing is sent, even if a value was given earlier and already
    // delivered.
    if (!_timer->isActive()) return std::nullopt;
    _timer->stop();
    if (!_setter || !_last) return std::nullopt;
    _setter(*_last);
    return _last;
}

void ValueDebounce::give(double value) {
    // A value equal to the last one given is ignored, even after it was sent, so repeats do not
    // restart the wait.
    if (_last && *_last == value) return;
    _last = value;
    // Each new value restarts the wait, so during a drag only the value where the user pauses for
    // kWaitMs reaches the setter.
    _timer->start(kWaitMs, [this] {
        if (_setter && _last) _setter(*_last);
    }, /*periodic=*/false);
}

bool ValueDebounce::pending() const { return _timer->isActive(); }

double CustomImageQualityRange::quality(double value, bool showMore) {
    const double max = showMore ? kMaxMoreQuality : kMaxQuality;
    // NaN, infinite and out-of-range values fall back to the default. The upper bound depends on
    // showMore, so without it a saved value above kMaxQuality becomes kDefaultQuality.
    if (!std::isfinite(value) || value < kMinQuality || value > max) return kDefaultQuality;
    return value;
}

double CustomImageQualityRange::fps(double value) {
    if (!std::isfinite(value) || value < kMinFps || value > kMaxFps) return kDefaultFps;
    return value;
}

namespace {
QLabel* valueLabel(int width) {
    auto* label = new QLabel;
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}
}  // namespace

CustomImageQualityWidget::CustomImageQualityWidget(Clock* clock, double initFps, double initQuality, Setter fpsSetter,
                                                   Setter qualitySetter, bool showFps, bool showMoreQuality,
                                                   QWidget* parent)
    : QWidget(parent),
      _quality(CustomImageQualityRange::quality(initQuality, showMoreQuality)),
      _fps(CustomImageQualityRange::fps(initFps)),
      _showMore(showMoreQuality) {
    setObjectName(QStringLiteral("customImageQuality"));
    _more = _quality > CustomImageQualityRange::kMaxQuality;
    // A missing setter disables its slider, and for quality the "More" box too.
    const bool qualityEnabled = static_cast<bool>(qualitySetter);
    const bool fpsEnabled = static_cast<bool>(fpsSetter);
    _qualityDebounce = new ValueDebounce(clock, std::move(qualitySetter), this);
    _fpsDebounce = new ValueDebounce(clock, std::move(fpsSetter), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* qualityRow = new QHBoxLayout;
    _qualitySlider = new QSlider(Qt::Horizontal);
    _qualitySlider->setObjectName(QStringLiteral("customQualitySlider"));
    guardWheel(_qualitySlider);
    _qualitySlider->setEnabled(qualityEnabled);
    _qualityText = valueLabel(56);
    _qualityText->setObjectName(QStringLiteral("customQualityValue"));
    qualityRow->addWidget(_qualitySlider, 1);
    qualityRow->addWidget(_qualityText);
    auto* bitrate = new QLabel(translate(QStringLiteral("Bitrate")));
    bitrate->setMinimumWidth(56);
    qualityRow->addWidget(bitrate);
    if (showMoreQuality) {
        _moreBox = new QCheckBox(translate(QStringLiteral("More")));
        _moreBox->setObjectName(QStringLiteral("customQualityMore"));
        _moreBox->setChecked(_more);
        _moreBox->setEnabled(qualityEnabled);
        connect(_moreBox, &QCheckBox::toggled, this, [this](bool on) { setMore(on); });
        qualityRow->addWidget(_moreBox);
    }
    column->addLayout(qualityRow);
    connect(_qualitySlider, &QSlider::valueChanged, this, [this](int step) {
        // Steps of 10 from 10 to 2000 with "More", else of 5 from 10 to 100.
        setQualityFromUser(_more ? 10.0 + step * 10.0 : 10.0 + step * 5.0);
    });

    if (showFps) {
        auto* fpsRow = new QHBoxLayout;
        _fpsSlider = new QSlider(Qt::Horizontal);
        _fpsSlider->setObjectName(QStringLiteral("customFpsSlider"));
        guardWheel(_fpsSlider);
        // Steps 0 to 23 map to 5 to 120 FPS in steps of 5.
        _fpsSlider->setRange(0, 23);
        _fpsSlider->setEnabled(fpsEnabled);
        _fpsText = valueLabel(56);
        _fpsText->setObjectName(QStringLiteral("customFpsValue"));
        fpsRow->addWidget(_fpsSlider, 1);
        fpsRow->addWidget(_fpsText);
        auto* unit = new QLabel(translate(QStringLiteral("FPS")));
        unit->setMinimumWidth(56);
        fpsRow->addWidget(unit);
        // Lines the two sliders up when the quality row also holds "More".
        if (_moreBox) fpsRow->addSpacing(_moreBox->sizeHint().width() + qualityRow->spacing());
        column->addLayout(fpsRow);
        connect(_fpsSlider, &QSlider::valueChanged, this, [this](int step) { setFpsFromUser(5.0 + step * 5.0); });
    }
    showQualityValue();
    showFpsValue();
}

void CustomImageQualityWidget::showQualityValue() {
    // Blocked so that setting the range and value does not feed back into setQualityFromUser.
    const QSignalBlocker block(_qualitySlider);
    if (_more) {
        _qualitySlider->setRange(0, 199);
        // Rounded to the nearest step. For example, quality 55 with "More" on gives (55 - 10) / 10
        // = 4.5, which rounds to step 5 (shown at 60's position), while _quality stays 55.
        _qualitySlider->setValue(static_cast<int>(std::lround((_quality - 10.0) / 10.0)));
    } else {
        _qualitySlider->setRange(0, 18);
        _qualitySlider->setValue(static_cast<int>(std::lround((_quality - 10.0) / 5.0)));
    }
    // The label shows the stored value rounded, not the slider's step value.
    _qualityText->setText(QString::number(static_cast<qint64>(std::lround(_quality))) + QStringLiteral("%"));
}

void CustomImageQualityWidget::showFpsValue() {
    // Nothing to show when the widget was built without the FPS row.
    if (!_fpsSlider) return;
    const QSignalBlocker block(_fpsSlider);
    _fpsSlider->setValue(static_cast<int>(std::lround((_fps - 5.0) / 5.0)));
    _fpsText->setText(QString::number(static_cast<qint64>(std::lround(_fps))));
}

void CustomImageQualityWidget::setQualityFromUser(double value) {
    _quality = value;
    showQualityValue();
    _qualityDebounce->give(value);
}

void CustomImageQualityWidget::setFpsFromUser(double value) {
    _fps = value;
    showFpsValue();
    _fpsDebounce->give(value);
}

// An empty optional means that value had nothing waiting.
CustomImageQualityWidget::Flushed CustomImageQualityWidget::flush() {
    Flushed flushed;
    flushed.quality = _qualityDebounce->flush();
    flushed.fps = _fpsDebounce->flush();
    return flushed;
}

void CustomImageQualityWidget::setMore(bool more) {
    if (more == _more) return;
    _more = more;
    // Turning "More" off caps quality at kMaxQuality, and the capped value goes to the setter
    // through the debounce.
    if (!more && _quality > CustomImageQualityRange::kMaxQuality) _quality = CustomImageQualityRange::kMaxQuality;
    // Syncs the checkbox when the change did not come from it; blocked so its toggled signal does
    // not call back into setMore.
    if (_moreBox && _moreBox->isChecked() != more) {
        const QSignalBlocker block(_moreBox);
        _moreBox->setChecked(more);
    }
    showQualityValue();
    _qualityDebounce->give(_quality);
}
