#pragma once
// Small parts that the session dialogs share: the icon-and-text title, check boxes, tips cut after
// a number of lines, the OK and Cancel buttons with their icons, and closing the window's
// selected tab.

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QString>
#include <functional>

class DialogButton;
class OverlayDialogManager;
class QCheckBox;
class QWidget;

namespace sessiondialogs {

// The green of the "Connect via relay" buttons.
inline QColor relayGreen() { return QColor::fromRgba(0xFF00A35C); }
// The red of warning icons.
inline QColor warningRed() { return QColor::fromRgba(0xFFE04F5F); }

// A title: an optional icon in the accent colour, then the translated text in 21 px.
QWidget* titleRow(const QString& iconName, const QString& textKey, const QColor& iconColor = QColor());

// A check box with the translated label; a click calls `onToggled` with the new state.
QCheckBox* checkBox(const QString& textKey, bool checked, std::function<void(bool)> onToggled);

// A wrapped label that shows at most `maxLines` lines and cuts the rest with an ellipsis.
class ElidedTipLabel : public QLabel {
    Q_OBJECT
public:
    ElidedTipLabel(const QString& text, int maxLines, QWidget* parent = nullptr);
    QString fullText() const { return _full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString elidedFor(int width, int* lines) const;
    QString _full;
    int _maxLines;
};

// A translated tip; with `maxLines` > 0 cut after that many lines.
QLabel* tipLabel(const QString& textKey, int maxLines = 0);

// "OK" with a check icon and "Cancel" (outlined, optionally with a close icon).
DialogButton* okButton(std::function<void()> onPressed, bool withIcon = true);
DialogButton* cancelButton(std::function<void()> onPressed, bool withIcon = false);

// The account glyph of user-name fields.
QIcon personIcon();

// Grows or shrinks the dialog around `inside` after a part of it was shown or hidden.
void refitDialog(QWidget* inside);

// Closes the selected tab of the manager's window (its session, while the dialog is in view).
void closeSelectedTab(OverlayDialogManager* dialogManager);

}  // namespace sessiondialogs
