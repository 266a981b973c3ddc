#pragma once
// Text from outside (a peer's file names and paths) on the file screens: labels show it as plain
// text, and tooltips, which Qt reads as rich text whenever the text looks like HTML, get it as
// escaped HTML that shows every character as it is.

#include <QLabel>
#include <QTextDocument>

inline QString plainToolTip(const QString& text) {
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

inline void setPlainLabelText(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}
