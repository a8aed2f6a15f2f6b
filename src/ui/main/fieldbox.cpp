#include "fieldbox.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>

#include <memory>

namespace replikat {

FieldBox::FieldBox(int index, QWidget* parent) : QLineEdit(parent), index_(index) {
    setObjectName(QStringLiteral("txtBox_%1").arg(index));
    // Dropped text would pass by the key filter; the boxes take text by typing and pasting.
    setAcceptDrops(false);
}

void FieldBox::pasteFromClipboard() {
    // A read-only box pastes nothing, so the user's clipboard is left alone as well.
    if (isReadOnly())
        return;
    if (pasteHook_)
        pasteHook_(index_);
    paste();
}

QMenu* FieldBox::createFieldMenu() {
    QMenu* menu = createStandardContextMenu();
    const auto actions = menu->actions();
    // Qt names the action "edit-paste" from 6.5 on; older versions are known by its caption.
    const QString pasteCaption = QCoreApplication::translate("QLineEdit", "&Paste");
    for (QAction* action : actions) {
        if (action->objectName() != QLatin1String("edit-paste") &&
            action->text().section(QLatin1Char('\t'), 0, 0) != pasteCaption)
            continue;
        action->setObjectName(QStringLiteral("edit-paste"));
        // Replace the box's own paste so the hook sees the clipboard first.
        action->disconnect(this);
        connect(action, &QAction::triggered, this, &FieldBox::pasteFromClipboard);
    }
    return menu;
}

QColor FieldBox::background() const {
    return palette().color(QPalette::Base);
}

void FieldBox::setBackground(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    setPalette(p);
}

QColor FieldBox::textColour() const {
    return palette().color(QPalette::Text);
}

void FieldBox::setTextColour(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::Text, colour);
    setPalette(p);
}

void FieldBox::keyPressEvent(QKeyEvent* event) {
    // The paste shortcut carries no character, so it is caught by its key sequence.
    if (event->matches(QKeySequence::Paste)) {
        pasteFromClipboard();
        event->accept();
        return;
    }
    const QString text = event->text();
    if (!keyFilter_ || text.isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString kept = filtered(text);
    if (kept == text) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (kept.isEmpty()) {
        event->accept();
        return;
    }
    QKeyEvent changed(event->type(), event->key(), event->modifiers(), kept, event->isAutoRepeat(),
                      static_cast<ushort>(event->count()));
    QLineEdit::keyPressEvent(&changed);
    event->setAccepted(changed.isAccepted());
}

void FieldBox::inputMethodEvent(QInputMethodEvent* event) {
    // Text committed by an input method is typed text too.
    const QString commit = event->commitString();
    if (!keyFilter_ || commit.isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    const QString kept = filtered(commit);
    if (kept == commit) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent changed(event->preeditString(), event->attributes());
    changed.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&changed);
    event->setAccepted(changed.isAccepted());
}

QString FieldBox::filtered(const QString& typed) const {
    QString kept;
    kept.reserve(typed.size());
    for (const QChar c : typed) {
        const QChar replaced = keyFilter_(index_, c);
        if (!replaced.isNull())
            kept.append(replaced);
    }
    return kept;
}

void FieldBox::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    enteringByMouse_ = event->reason() == Qt::MouseFocusReason;
    Q_EMIT focusGained(index_);
}

void FieldBox::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (!enteringByMouse_)
        return;
    enteringByMouse_ = false;
    // A drag that selected text is the user's own selection and stays.
    if (!hasSelectedText())
        Q_EMIT enteredByClick(index_);
}

void FieldBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    enteringByMouse_ = false;
    // A context menu or another application taking the focus does not leave the field.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    Q_EMIT focusLost(index_);
}

void FieldBox::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu(createFieldMenu());
    menu->exec(event->globalPos());
}

} // namespace replikat
