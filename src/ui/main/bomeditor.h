#pragma once

#include "catalogue/copylog.h"
#include "catalogue/stockscan.h"
#include "core/duplicationoptions.h"
#include "duplication/createproduct.h"
#include "maincontrols.h"

#include <QObject>
#include <QString>

class QColor;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace replikat {

struct Session;
class StockDataComponent;
class WindowSeam;

// Tags of list lines are the Qt::UserRole data of column 0: lviMain's last sequence number,
// lviTran's line state "Y", "X" or "N". Hover texts are the tooltips (written to every column,
// read from column 0).
inline constexpr int kItemTagRole = 0x0100; // Qt::UserRole
QString ItemTag(const QTreeWidgetItem* item);
void SetItemTag(QTreeWidgetItem* item, const QString& tag);
QString ItemHoverText(const QTreeWidgetItem* item);
void SetItemHoverText(QTreeWidgetItem* item, const QString& text);
// A template line's count of logged copies, for its hover text.
inline constexpr int kItemCopiesRole = 0x0101;
inline constexpr int kItemLastCopyRole = 0x0102;
CopyCount ItemCopies(const QTreeWidgetItem* item);
void SetItemCopies(QTreeWidgetItem* item, const CopyCount& count);
// The list's selected line, or null.
QTreeWidgetItem* SelectedLine(const QTreeWidget* list);

// What the editor needs from the main window, so it does not depend on the window's class.
class EditorContext {
public:
    virtual ~EditorContext() = default;

    virtual QString SelectedCode() const = 0;
    virtual int QtyDecimals() const = 0;
    virtual int UnitDecimals() const = 0;
    virtual DuplicationOptions Options() const = 0;
    virtual const Session& session() const = 0;
    // The stock data component; null before it is created (Save then fails with a message).
    virtual StockDataComponent* Store() = 0;
    virtual void SetBusy(bool busy) = 0;
    virtual void LoadProduct() = 0;
    virtual WindowSeam& Windows() = 0;
    // The ComponentTable row a cobStk entry carries as its item data (rows from 1). An
    // out-of-range row gives an empty row, which the picker ignores.
    virtual ComponentRow Component(int row) const = 0;
    // Unloads the main window ("Exit").
    virtual void CloseWindow() = 0;
    // True while the open company cannot be changed here (read-only disk or folder).
    virtual bool CompanyReadOnly() const { return false; }
};

// The editing state of the main window, the BOM line editor with its field rules, the running
// totals, the component picker and Save. It works on the window's controls and connects its
// own handlers on construction: the txtBox events (keys, paste, focus in/out, text changed),
// cobStk's pick (activated), and cmdNew/cmdExit clicks. It does not connect list clicks: the
// window's lviTran click handler calls ShowBomLine.
//
// The window's LoadProduct is expected to call LockProductFields, LockBomFields,
// ClearProductFields, ClearBomFields (in that order), fill fields 0..3 and call LeaveField(i)
// then RememberField(i) for i = 0..3, and end with ShowBomLine when lines were loaded.
class BomEditor : public QObject {
    Q_OBJECT
public:
    BomEditor(const MainControls& controls, EditorContext& context, QObject* parent = nullptr);

    bool ProductEditable() const { return productEditable_; }
    bool BomEntryEditable() const { return bomEntryEditable_; }
    // True while the window prepares a duplicate (from New until Save or Cancel ends it).
    bool IsEditing() const { return editing_; }

    // Button handlers.
    void cmdNew_Click();
    void cmdExit_Click();
    // Ends the editing state as "Cancel" does (nothing written); nothing when browsing.
    void CancelEditing();

    // Edit state procedures.
    // Fills the BOM entry fields from the selected line, which becomes the shown line.
    void ShowBomLine();
    // The lviTran line the BOM entry fields show (null when none); the field rules write into
    // this line only.
    const QTreeWidgetItem* ShownLine() const { return shownLine_; }
    void ClearProductFields();
    void ClearBomFields();
    void UnlockBomFields();
    void LockProductFields();
    void LockBomFields();

    // BOM lines.
    void AddNewBomLine();
    void AddNewEntryLine();
    void RecalcBomTotals();

    // Field rules by index 0..8.
    // Leave-field normalisation by the field's kind (also called by LoadProduct).
    void LeaveField(int index);
    // Stores the field's current text as its remembered text.
    void RememberField(int index);
    // The typed-character filter: the character to insert, or a null QChar to drop it.
    QChar FilterKey(int index, QChar typed) const;
    // Before a paste: for "qty"/"amt" fields the clipboard text is reduced to digits and points.
    void PrepareFieldPaste(int index);
    // Focus gained: select all when the background is exactly white.
    void FieldGotFocus(int index);
    // Change rules; connected to textChanged, so it runs whenever the text is set.
    void FieldChanged(int index);
    // The kind of a field: the tag of its label ("cod", "txt", "qty", "amt").
    QString FieldKind(int index) const;

    // The picker: a cobStk entry was chosen (combo index).
    void PickComponent(int comboIndex);

    // Save: the write sequence and the bookkeeping on the source's list line. False with
    // LastSaveError() set when nothing (or not everything) was created. Busy always ends.
    bool CreateProduct();
    QString LastSaveError() const { return lastSaveError_; }
    // After a False CreateProduct: the code shown was taken meanwhile and the user did not
    // take the next free one, so nothing was written and the window stays in editing.
    bool KeptEditing() const { return keepEditing_; }

private:
    // Enters or leaves the editing state; the buttons' captions follow it.
    void setEditing(bool editing);
    // The copy as the fields and the BOM lines hold it.
    DuplicateRequest GatherRequest() const;
    // The question when the code was taken meanwhile; Yes shows the next code in the field.
    bool AskUseNextCode(const QString& taken, const QString& next);
    // The template's list line takes the sequence number and the count of the copy just saved.
    void RecordCopyOnSource(const QString& newCode);
    void setFieldOpen(int index, bool open);
    void setMemoOpen(bool open);
    void colourField(int index);
    QTreeWidgetItem* sourceLine() const;
    // The shown line while it is still the selected one, else null.
    QTreeWidgetItem* shownLine() const;

    MainControls c_;
    EditorContext& ctx_;
    bool editing_ = false;
    bool productEditable_ = false;
    bool bomEntryEditable_ = false;
    QTreeWidgetItem* shownLine_ = nullptr; // compared only, never dereferenced when stale
    QString lastSaveError_;
    bool keepEditing_ = false;
};

} // namespace replikat
