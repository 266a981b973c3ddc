// An id text field bound to its controller.
#include "models/windows/uri_links.h"
#include "ui/widgets/id_field_binding.h"

#include <QLineEdit>
#include <QtTest>

class TestIdFieldBinding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A text field bound to the controller shows its text and writes back what is typed.
    void boundField() {
        QLineEdit field;
        IDTextEditingController c;
        bindIdField(c, &field);
        c.setId("123456789");
        QCOMPARE(field.text(), QString("123 456 789"));
        QCOMPARE(c.id(), QString("123456789"));
        field.setText("9 87");
        QCOMPARE(c.id(), QString("987"));
    }
};

QTEST_MAIN(TestIdFieldBinding)
#include "test_id_field_binding.moc"
