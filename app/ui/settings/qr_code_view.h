#pragma once
// A QR code of a text, made with libqrencode (error correction M) and drawn dark on white with
// a quiet zone of two modules, scaled to the widget's square.

#include <QByteArray>
#include <QImage>
#include <QWidget>
#include <vector>

struct QrMatrix {
    int width = 0;            // modules per side; 0 when the text could not be encoded
    std::vector<bool> dark;   // row by row
    bool at(int x, int y) const { return dark[size_t(y) * size_t(width) + size_t(x)]; }
};
QrMatrix qrMatrixOf(const QByteArray& text);

class QrCodeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kQuietModules = 2;
    // The text is held only as its module matrix.
    explicit QrCodeView(const QByteArray& text, int side = 160, QWidget* parent = nullptr);
    const QrMatrix& matrix() const { return _matrix; }
    // The drawing at the given side length.
    QImage render(int side) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QrMatrix _matrix;
};
