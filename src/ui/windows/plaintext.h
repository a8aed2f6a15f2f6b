#pragma once

#include <QString>

class QAbstractItemView;
class QWidget;

// Company names, codes, descriptions, paths and messages come from outside the program; Qt
// would show any of them that looks like HTML as rich text (a big red "PAY NOW", a link).
// Labels are made with Qt::PlainText; tool tips, which have no such switch, go through this.
namespace replikat {

// The tool tips of `widget`, or of the items of `view`, show their text as it is.
void ShowToolTipsAsPlainText(QWidget* widget);
void ShowItemToolTipsAsPlainText(QAbstractItemView* view);

// The rich text that displays `text` literally (what such a tool tip shows).
QString PlainToolTipText(const QString& text);

} // namespace replikat
