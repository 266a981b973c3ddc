#pragma once
// The frame of every dialog: optional title, content limited in width, a row of buttons at the
// end, the theme's dialog colours, corners and paddings.
//
// Keyboard: keys the focused control does not take reach the dialog, which decides in order:
// Escape runs `onCancel` (and is always consumed); Enter submits through `onSubmit` until Tab has
// been pressed once since the last rebuild (after that a focused button takes Enter itself), and
// with `fieldsSubmit` also after Tab while the focus is in a text field (a form whose Enter is
// "submit", as the login and set-password dialogs); Tab moves the focus to the next control
// inside the dialog (never out of it); everything else passes on.
//
// The default button: with `onSubmit`, the last filled dialog button among the actions (the one
// Enter stands for) is drawn as the default.

#include <QColor>
#include <QFrame>
#include <QList>
#include <QMargins>
#include <functional>
#include <optional>

class QVBoxLayout;

class CustomAlertDialog : public QFrame {
    Q_OBJECT
public:
    struct Params {
        QWidget* title = nullptr;
        std::optional<QMargins> titlePadding;
        QWidget* content = nullptr;
        std::optional<QList<QWidget*>> actions;
        int contentMaxWidth = 500;
        std::function<void()> onSubmit;
        std::function<void()> onCancel;
        std::optional<QColor> backgroundColor;
        bool fieldsSubmit = false;
    };

    explicit CustomAlertDialog(Params params, QWidget* parent = nullptr);

    // Refreshes in place: clears the Tab note and re-reads the theme.
    void rebuild();
    bool tabPressedSinceBuild() const { return _tabPressed; }
    bool hasSubmit() const { return static_cast<bool>(_params.onSubmit); }
    bool hasCancel() const { return static_cast<bool>(_params.onCancel); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyTheme();
    bool submitsOnEnter() const;
    // Takes the keyboard unless one of the dialog's controls has it; the soon form again once the
    // events of this turn (a menu closing, say) are through.
    void takeFocus();
    void takeFocusSoon();

    Params _params;
    bool _tabPressed = false;
    bool _dark = false;
    bool _themeApplied = false;
};
