#pragma once
// The custom image quality and frame-rate control, shared by the Display settings (the defaults
// of new sessions) and the "Custom Image Quality" dialog of a running session.
//
// Each slider shows its value at once and hands it to a one-second debounce, which calls its
// setter with the latest value once no newer value came for a second (a dragged slider stores
// once). A debounce ignores a value equal to the last it was given. A value still waiting is
// stored at once when the control goes (a dialog closed, a page rebuilt) or is flushed.

#include <QWidget>
#include <functional>
#include <optional>

class Clock;
class ClockTimer;
class QCheckBox;
class QLabel;
class QSlider;

// Calls its setter with the latest value a second after the last new value, or at once when
// flushed or destroyed with a value waiting.
class ValueDebounce : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kWaitMs = 1000;
    ValueDebounce(Clock* clock, std::function<void(double)> setter, QObject* parent = nullptr);
    ~ValueDebounce() override;
    void give(double value);
    bool pending() const;
    // Stores a waiting value now; the value stored, none when nothing was waiting.
    std::optional<double> flush();

private:
    std::function<void(double)> _setter;
    ClockTimer* _timer;
    std::optional<double> _last;
};

struct CustomImageQualityRange {
    static constexpr double kMinQuality = 10;
    static constexpr double kMaxQuality = 100;
    static constexpr double kMaxMoreQuality = 2000;
    static constexpr double kDefaultQuality = 50;
    static constexpr double kMinFps = 5;
    static constexpr double kMaxFps = 120;
    static constexpr double kDefaultFps = 30;
    // Out-of-range values (bounds included as valid) become the defaults.
    static double quality(double value, bool showMore);
    static double fps(double value);
};

class CustomImageQualityWidget : public QWidget {
    Q_OBJECT
public:
    using Setter = std::function<void(double)>;
    // An absent setter disables its slider.
    CustomImageQualityWidget(Clock* clock, double initFps, double initQuality, Setter fpsSetter, Setter qualitySetter,
                             bool showFps, bool showMoreQuality, QWidget* parent = nullptr);

    double quality() const { return _quality; }
    double fps() const { return _fps; }
    bool more() const { return _more; }
    QSlider* qualitySlider() const { return _qualitySlider; }
    QSlider* fpsSlider() const { return _fpsSlider; }
    QCheckBox* moreBox() const { return _moreBox; }

    // As the user would: move a slider to a value, tick or untick "More".
    void setQualityFromUser(double value);
    void setFpsFromUser(double value);
    void setMore(bool more);

    // Stores the values still waiting for their second now; the values stored.
    struct Flushed {
        std::optional<double> quality;
        std::optional<double> fps;
    };
    Flushed flush();

private:
    void showQualityValue();
    void showFpsValue();
    double _quality;
    double _fps;
    bool _more = false;
    bool _showMore;
    QSlider* _qualitySlider = nullptr;
    QSlider* _fpsSlider = nullptr;
    QCheckBox* _moreBox = nullptr;
    QLabel* _qualityText = nullptr;
    QLabel* _fpsText = nullptr;
    ValueDebounce* _qualityDebounce = nullptr;
    ValueDebounce* _fpsDebounce = nullptr;
};
