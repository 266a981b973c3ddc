#pragma once
// Binds a peer-id text field to its IDTextEditingController both ways: the field shows the
// controller's text, and what the user types becomes the controller's text.

class IDTextEditingController;
class QLineEdit;

void bindIdField(IDTextEditingController& controller, QLineEdit* field);
