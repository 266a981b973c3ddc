/*
 * Escapes text into a paragraph so that a tooltip shows it literally.
 */
#include "ui/widgets/plain_tooltip.h"

#include <QTextDocument>

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}
