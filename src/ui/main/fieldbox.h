#pragma once

#include <QColor>
#include <QLineEdit>

#include <functional>

class QMenu;

namespace replikat {

// One box of the txtBox(0..8) control array. It carries its index and its remembered text
// (the value shown when it was filled) and reports the events the field rules need: typed
// characters (which a filter may replace or drop), focus in/out and paste requests (Ctrl+V
// and the context menu's Paste) before the paste happens.
class FieldBox : public QLineEdit {
    Q_OBJECT
public:
    FieldBox(int index, QWidget* parent = nullptr);

    int index() const { return index_; }
    QString remembered() const { return remembered_; }
    void setRemembered(const QString& text) { remembered_ = text; }

    // Returns the character to insert, or a null QChar to drop the key.
    using KeyFilter = std::function<QChar(int index, QChar typed)>;
    void setKeyFilter(KeyFilter filter) { keyFilter_ = std::move(filter); }
    // Called before any paste into the box, so the clipboard can be reduced first.
    using PasteHook = std::function<void(int index)>;
    void setPasteHook(PasteHook hook) { pasteHook_ = std::move(hook); }

    // Runs a paste exactly as the keyboard and the context menu do (for tests and menus).
    void pasteFromClipboard();
    // The box's context menu, its Paste routed through the paste hook. The caller owns it.
    QMenu* createFieldMenu();

    // Background (QPalette::Base) and text colour (QPalette::Text) of the box.
    QColor background() const;
    void setBackground(const QColor& colour);
    QColor textColour() const;
    void setTextColour(const QColor& colour);

Q_SIGNALS:
    void focusGained(int index);
    void focusLost(int index);
    // The focus came by a mouse click, and the click has ended without selecting any text: the
    // click placed the cursor after the focus rule had run, so the rule is due once more.
    void enteredByClick(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // The typed text after the key filter: each character kept, replaced or dropped.
    QString filtered(const QString& typed) const;

    int index_;
    QString remembered_;
    KeyFilter keyFilter_;
    PasteHook pasteHook_;
    bool enteringByMouse_ = false;
};

} // namespace replikat
