/*
 * Fills in screen-reader names and descriptions for a window's controls from the text shown beside
 * them. NameControlsForReaders makes two passes. First, each label gives its caption, without
 * mnemonic marks, to its buddy as the accessible name. Then every other control that has no
 * description gets its tool tip, or else the title of the nearest enclosing group box. Values
 * already set are never overwritten.
 */
#include "accessiblenames.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace replikat {
namespace {

QString withoutMnemonic(QString text) {
    // "&&" is a shown ampersand, a single "&" marks the key.
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text.trimmed();
}

QString frameCaption(const QWidget* widget) {
    // The walk stops at the window itself, so a group box in an owning window is never used.
    for (const QWidget* p = widget->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (const auto* frame = qobject_cast<const QGroupBox*>(p))
            return withoutMnemonic(frame->title());
    }
    return QString();
}

} // namespace

void NameControlsForReaders(QWidget* window) {
    if (!window)
        return;
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        QWidget* buddy = label->buddy();
        if (buddy && buddy->accessibleName().isEmpty() && !label->text().isEmpty())
            buddy->setAccessibleName(withoutMnemonic(label->text()));
    }
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (qobject_cast<QLabel*>(widget) || qobject_cast<QGroupBox*>(widget))
            continue;
        if (!widget->accessibleDescription().isEmpty())
            continue;
        QString description = widget->toolTip();
        if (description.isEmpty())
            description = frameCaption(widget);
        if (!description.isEmpty())
            widget->setAccessibleDescription(description);
    }
}

} // namespace replikat
