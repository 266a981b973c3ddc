/*
 * Turns bytes into a QR module grid with libqrencode, which is loaded at run time, and paints the
 * grid black on white with a quiet margin. qrEncode resolves the two functions once. If either is
 * missing, both are cleared, every matrix comes back empty, and render then draws a plain white
 * square.
 */
#include "ui/settings/qr_code_view.h"

#include <QDebug>
#include <QLibrary>
#include <QPainter>
#include <cmath>
#include <qrencode.h>

namespace {

// libqrencode is opened when the first code is drawn, not with the program.
struct QrEncode {
    decltype(&QRcode_encodeData) encodeData = nullptr;
    decltype(&QRcode_free) free = nullptr;
};
const QrEncode& qrEncode() {
    static const QrEncode functions = [] {
        // Version 4 makes QLibrary look for the library's major-version-4 file name on platforms
        // that use versioned names.
        QLibrary library(QStringLiteral("qrencode"), 4);
        QrEncode f;
        f.encodeData = reinterpret_cast<decltype(&QRcode_encodeData)>(library.resolve("QRcode_encodeData"));
        f.free = reinterpret_cast<decltype(&QRcode_free)>(library.resolve("QRcode_free"));
        if (!f.encodeData || !f.free) {
            qDebug().noquote() << "Failed to load the QR code encoder:" << library.errorString();
            f = QrEncode{};
        }
        return f;
    }();
    return functions;
}

}  // namespace

QrMatrix qrMatrixOf(const QByteArray& text) {
    QrMatrix matrix;
    const QrEncode& qr = qrEncode();
    if (!qr.encodeData) return matrix;
    // Version 0 lets the library pick the smallest symbol that fits at error correction level M.
    // It returns null when the text is too long.
    QRcode* code = qr.encodeData(int(text.size()), reinterpret_cast<const unsigned char*>(text.constData()), 0, QR_ECLEVEL_M);
    if (!code) {
        qDebug() << "Failed to make the QR code: the text does not fit";
        return matrix;
    }
    matrix.width = code->width;
    matrix.dark.resize(size_t(code->width) * size_t(code->width));
    // Only the lowest bit of each byte marks a dark module.
    for (size_t i = 0; i < matrix.dark.size(); ++i) matrix.dark[i] = (code->data[i] & 1) != 0;
    qr.free(code);
    return matrix;
}

QrCodeView::QrCodeView(const QByteArray& text, int side, QWidget* parent) : QWidget(parent), _matrix(qrMatrixOf(text)) {
    setObjectName(QStringLiteral("qrCode"));
    setFixedSize(side, side);
}

QImage QrCodeView::render(int side) const {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (_matrix.width == 0) return image;
    QPainter p(&image);
    // Each module, quiet zone included, gets an equal share of the side. Example: side 250 with 25
    // modules in all gives a unit of 10 px.
    const int modules = _matrix.width + 2 * kQuietModules;
    const double unit = double(side) / modules;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int y = 0; y < _matrix.width; ++y)
        for (int x = 0; x < _matrix.width; ++x)
            if (_matrix.at(x, y)) {
                // Whole-pixel edges, so neighbouring modules meet without seams.
                const int left = int(std::lround((x + kQuietModules) * unit));
                // Rounding each edge on its own means neighbours share an edge. With a unit of 9.6
                // the edges fall at 0, 10 and 19, so module widths come out as 10 and 9.
                const int top = int(std::lround((y + kQuietModules) * unit));
                const int right = int(std::lround((x + kQuietModules + 1) * unit));
                const int bottom = int(std::lround((y + kQuietModules + 1) * unit));
                p.drawRect(left, top, right - left, bottom - top);
            }
    return image;
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The image is drawn at the top-left corner, using the smaller side of the widget.
    p.drawImage(QPoint(0, 0), render(std::min(width(), height())));
}
