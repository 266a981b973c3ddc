/*
 * Keeps a line edit and an IDTextEditingController showing the same text in both directions.
 */
#include "ui/widgets/id_field_binding.h"

#include "models/windows/uri_links.h"

#include <QLineEdit>
#include <QPointer>

void bindIdField(IDTextEditingController& controller, QLineEdit* field) {
    if (!field) return;
    field->setText(controller.text());
    QObject::connect(field, &QLineEdit::textChanged, &controller, &IDTextEditingController::setText);
    QPointer<QLineEdit> guard(field);
    QObject::connect(&controller, &IDTextEditingController::textChanged, field, [guard](const QString& text) {
        // Skipping equal text stops the two connections from echoing each other; the guard ignores
        // a deleted field.
        if (guard && guard->text() != text) guard->setText(text);
    });
}
