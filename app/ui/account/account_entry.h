#pragma once
// The account entry of the settings page: who is signed in, and the button that opens the login
// dialog or, while signed in, the log-out confirmation. It finds its window's context when shown.

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class UserModel;

class AccountEntry : public QWidget {
    Q_OBJECT
public:
    explicit AccountEntry(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void bind();
    void refresh();
    void press();

    QPointer<UserModel> _user;
    QLabel* _status = nullptr;
    QPushButton* _button = nullptr;
};
