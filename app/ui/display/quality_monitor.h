#pragma once
// The quality monitor: a small translucent panel that the remote page lays over the image,
// showing the connection's current figures (speed, frame rate, delay, target bitrate, codec,
// chroma) from the session's QualityMonitorModel. It shows nothing while the model's `show` is
// off and redraws whenever the model announces a change. The pointer goes through it to the image.

#include <QPointer>
#include <QWidget>

class QualityMonitorModel;

class QualityMonitor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 200;
    static constexpr int kMargin = 8;
    static constexpr int kGap = 8;
    static constexpr QRgb kBackground = qRgba(0x21, 0x21, 0x21, 150);
    static constexpr QRgb kLabelColor = 0xFFD2D2D2;
    static constexpr QRgb kDelayColor = 0xFF4CAF50;

    explicit QualityMonitor(QualityMonitorModel* model, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    int columnWidth() const;
    int lineHeight() const;

    QPointer<QualityMonitorModel> _model;
};
