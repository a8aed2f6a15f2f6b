/*
 * Runs duplicate-product editing in the main window. New switches the buttons to Save and Cancel,
 * opens product fields 1 and 3 and the memo, and adds a blank new-entry line to the BOM list. Save
 * builds a DuplicateRequest from the fields and lines and writes it through WriteDuplicate. The
 * New button's caption is the editing flag, while productEditable_ and bomEntryEditable_ decide
 * which text changes FieldChanged acts on. Field edits are coloured against remembered values and
 * copied into the line shownLine_ points at, with totals recalculated.
 */
#include "bomeditor.h"

#include "colours.h"
#include "fieldbox.h"

#include "core/numbertext.h"
#include "core/session.h"
#include "core/templatecodes.h"
#include "duplication/createproduct.h"
#include "duplication/nextfreecode.h"
#include "seam/windowseam.h"
#include "stockdata/stockdatacomponent.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <exception>

namespace replikat {
namespace {

// The New button's caption doubles as the editing state: IsEditing compares it with the Save
// caption, and cmdExit_Click acts on the Cancel caption.
const QString kSaveCaption = QStringLiteral("Save");
const QString kNewCaption = QStringLiteral("New");
const QString kExitCaption = QStringLiteral("Exit");
const QString kCancelCaption = QStringLiteral("Cancel");
const QString kReadOnlyText =
    QStringLiteral("This company is read-only here (no write permission, or a read-only disk): "
                   "products can be viewed but not created.");
const QString kNewEntryTooltip = QStringLiteral("This line is for a new BOM entry");
// Line tags: the blank new-entry line is N, and FieldChanged turns an N or X line into Y when a
// code is written into it.
const QString kTagNew = QStringLiteral("N");
const QString kTagKnown = QStringLiteral("Y");
const QString kTagUnknown = QStringLiteral("X");

// Columns of a BOM line. Column 0 holds the component code, and the description is kept as the
// row's tooltip.
constexpr int kQtyColumn = 1;
constexpr int kCostColumn = 2;
constexpr int kTotalColumn = 3;

// Kinds come from the matching label's "tag" property (see FieldKind). Fields of kind qty or amt
// take only digits and dots.
bool isNumberKind(const QString& kind) {
    return kind == QLatin1String("qty") || kind == QLatin1String("amt");
}

// Compares the full rgba value; setFieldOpen gives an open field exactly OpenColour.
bool isWhite(const QColor& colour) {
    return colour.rgba() == OpenColour.rgba();
}

// SetBusy(False) on every way out of a save, also when something throws.
class BusyGuard {
public:
    // Exceptions from SetBusy(false) are swallowed because an exception escaping a destructor,
    // above all during unwinding from a failed save, would end the program.
    explicit BusyGuard(EditorContext& context) : context_(context) { context_.SetBusy(true); }
    ~BusyGuard() {
        try {
            context_.SetBusy(false);
        } catch (...) {
        }
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    EditorContext& context_;
};

} // namespace

// The tag is stored in column 0 under kItemTagRole; a null item reads as an empty tag.
QString ItemTag(const QTreeWidgetItem* item) {
    return item ? item->data(0, kItemTagRole).toString() : QString();
}

void SetItemTag(QTreeWidgetItem* item, const QString& tag) {
    if (item)
        item->setData(0, kItemTagRole, tag);
}

QString ItemHoverText(const QTreeWidgetItem* item) {
    return item ? item->toolTip(0) : QString();
}

// Every column gets the tooltip, so hovering anywhere on the row shows it. An item not yet in a
// tree uses its own column count, with at least 1.
void SetItemHoverText(QTreeWidgetItem* item, const QString& text) {
    if (!item)
        return;
    const int columns =
        item->treeWidget() ? item->treeWidget()->columnCount() : std::max(1, item->columnCount());
    for (int column = 0; column < columns; ++column)
        item->setToolTip(column, text);
}

// A null item gives a default CopyCount.
CopyCount ItemCopies(const QTreeWidgetItem* item) {
    CopyCount count;
    if (item) {
        count.copies = item->data(0, kItemCopiesRole).toInt();
        count.last = item->data(0, kItemLastCopyRole).toDateTime();
    }
    return count;
}

void SetItemCopies(QTreeWidgetItem* item, const CopyCount& count) {
    if (!item)
        return;
    item->setData(0, kItemCopiesRole, count.copies);
    item->setData(0, kItemLastCopyRole, count.last);
}

// The first selected item, or null when there is no list or no selection.
QTreeWidgetItem* SelectedLine(const QTreeWidget* list) {
    if (!list)
        return nullptr;
    const auto selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Each box's index is captured when it is connected and passed to FieldChanged. Null boxes are
// skipped, and the combo fills the entry only through PickComponent.
BomEditor::BomEditor(const MainControls& controls, EditorContext& context, QObject* parent)
    : QObject(parent), c_(controls), ctx_(context) {
    for (FieldBox* box : c_.txtBox) {
        if (!box)
            continue;
        box->setKeyFilter([this](int index, QChar typed) { return FilterKey(index, typed); });
        box->setPasteHook([this](int index) { PrepareFieldPaste(index); });
        connect(box, &FieldBox::focusGained, this, &BomEditor::FieldGotFocus);
        connect(box, &FieldBox::enteredByClick, this, &BomEditor::FieldGotFocus);
        connect(box, &FieldBox::focusLost, this, &BomEditor::LeaveField);
        const int index = box->index();
        connect(box, &QLineEdit::textChanged, this, [this, index] { FieldChanged(index); });
    }
    if (c_.cobStk)
        connect(c_.cobStk, qOverload<int>(&QComboBox::activated), this, &BomEditor::PickComponent);
    if (c_.cmdNew)
        connect(c_.cmdNew, &QPushButton::clicked, this, [this] { cmdNew_Click(); });
    if (c_.cmdExit)
        connect(c_.cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
}

bool BomEditor::IsEditing() const {
    return c_.cmdNew && c_.cmdNew->text() == kSaveCaption;
}

// ---- buttons ----

void BomEditor::cmdNew_Click() {
    // While editing, the New button acts as the Save button.
    if (IsEditing()) {
        const bool saved = CreateProduct();
        // The user chose not to take the next free code: nothing was written, editing goes on.
        if (!saved && keepEditing_)
            return;
        // A failed save is reported, and editing still ends just as after a successful save.
        if (!saved) {
            ctx_.Windows().Message(
                c_.window, QStringLiteral("Failed to Create New Product - ") + lastSaveError_,
                QStringLiteral("Duplicating Product"), StyleCritical);
        }
        c_.cmdNew->setText(kNewCaption);
        c_.cmdExit->setText(kExitCaption);
        ctx_.LoadProduct();
        c_.lviMain->setFocus();
        return;
    }
    // With no product selected, there is nothing to duplicate.
    if (ctx_.SelectedCode().isEmpty())
        return;
    if (ctx_.CompanyReadOnly()) {
        ctx_.Windows().Message(c_.window, kReadOnlyText, QStringLiteral("Duplicating Product"),
                               StyleCritical);
        return;
    }
    // The code field would cut a longer proposal, and the copy would be saved under a code the
    // user never saw; so a proposal the store cannot take does not start editing at all.
    const QString proposed =
        ProposedCode(ctx_.SelectedCode(), ctx_.Options(), ItemTag(sourceLine()));
    const int limit = c_.txtBox[kCodeBox]->maxLength();
    // Example: with a code box limit of 30, a 31-character proposal shows this message and leaves
    // the buttons unchanged.
    if (proposed.size() > limit) {
        ctx_.Windows().Message(c_.window,
                               QStringLiteral("The new stock code ") + proposed +
                                   QStringLiteral(" would be ") + QString::number(proposed.size()) +
                                   QStringLiteral(" characters long, but a stock code can have "
                                                  "at most ") +
                                   QString::number(limit) +
                                   QStringLiteral(" characters.\r\nShorten the template code or "
                                                  "the suffix in the options."),
                               QStringLiteral("Duplicating Product"), StyleExclamation);
        return;
    }
    // AddNewBomLine must run first: it fills in the proposed code and may select and show the only
    // line, which UnlockBomFields then checks.
    AddNewBomLine();
    UnlockBomFields();
    c_.cmdNew->setText(kSaveCaption);
    c_.cmdExit->setText(kCancelCaption);
}

void BomEditor::cmdExit_Click() {
    if (c_.cmdExit->text() == kCancelCaption) {
        CancelEditing();
        return;
    }
    ctx_.CloseWindow();
}

// Outside editing this does nothing; while editing, it ends editing like a finished save but
// writes nothing.
void BomEditor::CancelEditing() {
    if (!IsEditing())
        return;
    c_.cmdNew->setText(kNewCaption);
    c_.cmdExit->setText(kExitCaption);
    ctx_.LoadProduct();
    c_.lviMain->setFocus();
}

// ---- edit state ----

void BomEditor::setFieldOpen(int index, bool open) {
    // index must name an existing box, from 0 to 8.
    FieldBox* box = c_.txtBox[static_cast<size_t>(index)];
    box->setReadOnly(!open);
    box->setBackground(open ? OpenColour : ReadOnlyColour);
    // Read-only boxes can still be clicked into (to copy a value) but are no tab stops.
    box->setFocusPolicy(open ? Qt::StrongFocus : Qt::ClickFocus);
}

void BomEditor::setMemoOpen(bool open) {
    QTextEdit* memo = c_.rtbMemo;
    memo->setReadOnly(!open);
    QPalette p = memo->palette();
    p.setColor(QPalette::Base, open ? OpenColour : ReadOnlyColour);
    memo->setPalette(p);
    memo->setFocusPolicy(open ? Qt::StrongFocus : Qt::ClickFocus);
}

// Locking first matters: with bomEntryEditable_ false, the setText calls below reach FieldChanged
// but return before touching any line.
void BomEditor::ShowBomLine() {
    LockBomFields();
    ClearBomFields();
    // Without a selected line the fields stay empty.
    if (QTreeWidgetItem* line = SelectedLine(c_.lviTran)) {
        shownLine_ = line;
        c_.txtBox[kLineCodeBox]->setText(line->text(0));
        c_.txtBox[kLineDescriptionBox]->setText(ItemHoverText(line));
        c_.txtBox[kLineQtyBox]->setText(line->text(kQtyColumn));
        c_.txtBox[kLineCostBox]->setText(line->text(kCostColumn));
        c_.txtBox[kLineTotalBox]->setText(line->text(kTotalColumn));
        // Each shown value is normalised and then remembered, so it counts as unchanged and keeps
        // the normal text colour.
        for (int i = 4; i <= 8; ++i) {
            LeaveField(i);
            RememberField(i);
        }
    }
    if (IsEditing())
        UnlockBomFields();
}

// shownLine_ is cleared because clear() deletes the list's items; screen updates are held off
// during the clear.
void BomEditor::ClearProductFields() {
    for (int i = 0; i <= 3; ++i) {
        FieldBox* box = c_.txtBox[static_cast<size_t>(i)];
        box->setText(QString());
        box->setRemembered(QString());
        box->setTextColour(NormalTextColour);
    }
    c_.rtbMemo->clear();
    shownLine_ = nullptr;
    c_.lviTran->setUpdatesEnabled(false);
    c_.lviTran->clear();
    c_.lviTran->setUpdatesEnabled(true);
}

void BomEditor::ClearBomFields() {
    shownLine_ = nullptr;
    for (int i = 4; i <= 8; ++i) {
        FieldBox* box = c_.txtBox[static_cast<size_t>(i)];
        box->setText(QString());
        box->setRemembered(QString());
        box->setTextColour(NormalTextColour);
    }
}

// When NeedsComponentPick says the code must be chosen, the combo replaces the code box with
// nothing picked. Of the line fields, only field 6 becomes editable.
void BomEditor::UnlockBomFields() {
    if (NeedsComponentPick(c_.txtBox[kLineCodeBox]->text(), ItemTag(shownLine()))) {
        c_.txtBox[kLineCodeBox]->hide();
        c_.cobStk->setCurrentIndex(-1);
        c_.cobStk->show();
    }
    setFieldOpen(6, true);
    bomEntryEditable_ = true;
}

void BomEditor::LockBomFields() {
    bomEntryEditable_ = false;
    c_.cobStk->hide();
    c_.txtBox[kLineCodeBox]->show();
    setFieldOpen(6, false);
}

// Undoes what AddNewBomLine opened, including the product list it disabled.
void BomEditor::LockProductFields() {
    productEditable_ = false;
    setFieldOpen(1, false);
    setFieldOpen(3, false);
    setMemoOpen(false);
    c_.lviMain->setEnabled(true);
}

// ---- BOM lines ----

QTreeWidgetItem* BomEditor::shownLine() const {
    // Null unless the selected line is the one the fields were filled from; this is not so while
    // the selection is moving between lines.
    QTreeWidgetItem* selected = SelectedLine(c_.lviTran);
    return selected && selected == shownLine_ ? selected : nullptr;
}

QTreeWidgetItem* BomEditor::sourceLine() const {
    // The selected product line; should the selection ever disagree with SelectedCode, the
    // line of SelectedCode is the one the duplicate is made from.
    const QString code = ctx_.SelectedCode();
    QTreeWidgetItem* selected = SelectedLine(c_.lviMain);
    if (selected && selected->text(0) == code)
        return selected;
    for (int i = 0; i < c_.lviMain->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = c_.lviMain->topLevelItem(i);
        if (item->text(0) == code)
            return item;
    }
    // When no line has that code, the selected line is returned, and it may be null.
    return selected;
}

// Zeros are formatted with the company's decimals, for example "0.00" for two. The tooltip is set
// after the item is added so that the tree's column count applies.
void BomEditor::AddNewEntryLine() {
    auto* item = new QTreeWidgetItem;
    item->setText(0, kNewEntryText);
    SetItemTag(item, kTagNew);
    item->setText(kQtyColumn, FormatNumber(0, ctx_.QtyDecimals()));
    item->setText(kCostColumn, FormatNumber(0, ctx_.UnitDecimals()));
    item->setText(kTotalColumn, FormatNumber(0, ctx_.UnitDecimals()));
    for (int column = kQtyColumn; column <= kTotalColumn; ++column)
        item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    c_.lviTran->addTopLevelItem(item);
    SetItemHoverText(item, kNewEntryTooltip);
    item->setSelected(false);
}

// The product list is disabled so the source of the duplicate cannot change while editing.
void BomEditor::AddNewBomLine() {
    c_.txtBox[kCodeBox]->setText(ProposedCode(ctx_.SelectedCode(), ctx_.Options(), ItemTag(sourceLine())));
    setFieldOpen(1, true);
    setFieldOpen(3, true);
    setMemoOpen(true);
    c_.lviMain->setEnabled(false);
    AddNewEntryLine();
    if (c_.lviTran->topLevelItemCount() == 1) {
        // The only line of a product without components is the one shown.
        c_.lviTran->setCurrentItem(c_.lviTran->topLevelItem(0));
        c_.lviTran->topLevelItem(0)->setSelected(true);
        ShowBomLine();
    }
    c_.lviTran->setFocus();
    productEditable_ = true;
}

// Example with 2 decimals: quantity 2, cost 3.5, old total 5 and cost price 20 give a total of
// 7.00 and a cost price of 22.00, and a multiplier of 1.5 makes the sales price 33.00. The old
// total is read before the total box is overwritten.
void BomEditor::RecalcBomTotals() {
    const int decimals = ctx_.UnitDecimals();
    const double q = LeadingNumber(c_.txtBox[kLineQtyBox]->text());
    const double c = LeadingNumber(c_.txtBox[kLineCostBox]->text());
    const double t0 = LeadingNumber(c_.txtBox[kLineTotalBox]->text());
    const double p = LeadingNumber(c_.txtBox[kCostPriceBox]->text());

    c_.txtBox[kLineTotalBox]->setText(FormatNumber(q * c, decimals));
    const double t1 = LeadingNumber(c_.txtBox[kLineTotalBox]->text());
    c_.txtBox[kCostPriceBox]->setText(FormatNumber(p - t0 + t1, decimals));

    const double m = ctx_.Options().multiplier();
    // A multiplier of zero or less leaves the sales price alone.
    if (m > 0)
        c_.txtBox[kSalesPriceBox]->setText(FormatNumber(LeadingNumber(c_.txtBox[kCostPriceBox]->text()) * m, decimals));
}

// ---- field rules ----

QString BomEditor::FieldKind(int index) const {
    // Out-of-range indexes and missing labels give an empty kind, which FilterKey,
    // PrepareFieldPaste and LeaveField all leave untouched.
    if (index < 0 || index > 8 || !c_.lblLabel[static_cast<size_t>(index)])
        return QString();
    return c_.lblLabel[static_cast<size_t>(index)]->property("tag").toString();
}

// Returns the character to insert, or a null QChar to drop it: in a cod field "a" becomes "A", and
// in a qty or amt field "-" and "," are dropped.
QChar BomEditor::FilterKey(int index, QChar typed) const {
    const QString kind = FieldKind(index);
    const ushort code = typed.unicode();
    if (kind == QLatin1String("cod")) {
        if (code >= 'a' && code <= 'z')
            return QChar(static_cast<ushort>(code - 32));
        return typed;
    }
    if (isNumberKind(kind)) {
        // Control characters (backspace, tab, enter, the clipboard shortcuts) pass; so does
        // delete, which is an editing key and not a character.
        if (code < 32 || code == 127)
            return typed;
        if ((code >= '0' && code <= '9') || code == '.')
            return typed;
        return QChar();
    }
    return typed;
}

// Called through the box's paste hook; for number fields it reduces the clipboard text to digits
// and dots, so "1,234.50 EUR" is pasted as "1234.50". The reduced text stays on the clipboard
// afterwards.
void BomEditor::PrepareFieldPaste(int index) {
    if (!isNumberKind(FieldKind(index)))
        return;
    QClipboard* clipboard = QApplication::clipboard();
    const QString text = clipboard->text();
    QString reduced;
    reduced.reserve(text.size());
    for (const QChar ch : text) {
        if ((ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || ch == QLatin1Char('.'))
            reduced.append(ch);
    }
    // Writing back only on a change keeps other formats of an untouched clipboard.
    if (reduced != text)
        clipboard->setText(reduced);
}

// Selects the whole text only in open fields, which are recognised by their white background.
void BomEditor::FieldGotFocus(int index) {
    FieldBox* box = c_.txtBox[static_cast<size_t>(index)];
    if (isWhite(box->background()))
        box->setSelection(0, box->text().size());
}

// Normalises a field the user leaves, by its kind: numbers are formatted to the company's
// decimals, codes are trimmed and upper-cased, and text is trimmed. Other kinds are left as typed.
void BomEditor::LeaveField(int index) {
    if (index < 0 || index > 8)
        return;
    FieldBox* box = c_.txtBox[static_cast<size_t>(index)];
    const QString kind = FieldKind(index);
    const QString text = box->text();
    QString normal;
    if (kind == QLatin1String("qty"))
        normal = FormatNumber(LeadingNumber(text), ctx_.QtyDecimals());
    else if (kind == QLatin1String("amt"))
        normal = FormatNumber(LeadingNumber(text), ctx_.UnitDecimals());
    else if (kind == QLatin1String("cod"))
        normal = TrimSpaces(text).toUpper();
    else if (kind == QLatin1String("txt"))
        normal = TrimSpaces(text);
    else
        return;
    // Setting the text only when it changed avoids another textChanged round through FieldChanged.
    if (normal != text)
        box->setText(normal);
}

void BomEditor::RememberField(int index) {
    if (index < 0 || index > 8)
        return;
    FieldBox* box = c_.txtBox[static_cast<size_t>(index)];
    box->setRemembered(box->text());
}

// Compares the trimmed text with the remembered value, so a value edited back to its original
// shows in the normal colour again.
void BomEditor::colourField(int index) {
    FieldBox* box = c_.txtBox[static_cast<size_t>(index)];
    box->setTextColour(TrimSpaces(box->text()) == box->remembered() ? NormalTextColour
                                                                    : ChangedColour);
}

void BomEditor::FieldChanged(int index) {
    // Nothing is marked outside editing. Product fields 1 to 3 are only coloured, while line
    // fields 4 to 8 also need an open BOM entry and are then copied into the line.
    if (!productEditable_ || index < 0 || index > 8)
        return;
    if (index >= 1 && index <= 3)
        colourField(index);
    if (!bomEntryEditable_ || index < 4)
        return;
    colourField(index);

    // Only the line the fields show takes their values; with none (or while the selection is
    // moving to another line) there is nothing to carry the value into, nor to recalculate.
    QTreeWidgetItem* line = shownLine();
    if (!line)
        return;
    FieldBox* box = c_.txtBox[static_cast<size_t>(index)];
    const QBrush colour(box->textColour());
    switch (index) {
    // A code written into the blank new-entry line turns it into a real line and adds another
    // blank line after it.
    case 4: {
        line->setText(0, box->text());
        line->setForeground(0, colour);
        const QString tag = ItemTag(line);
        if (tag == kTagNew) {
            SetItemTag(line, kTagKnown);
            AddNewEntryLine();
        } else if (tag == kTagUnknown) {
            SetItemTag(line, kTagKnown);
        }
        break;
    }
    // The description has no column; it is kept as the row's tooltip.
    case 5:
        SetItemHoverText(line, box->text());
        break;
    // The column gets the formatted quantity, while the box keeps the typed text until LeaveField.
    case 6:
        line->setText(kQtyColumn, FormatNumber(LeadingNumber(box->text()), ctx_.QtyDecimals()));
        line->setForeground(kQtyColumn, colour);
        RecalcBomTotals();
        break;
    case 7:
        line->setText(kCostColumn, box->text());
        line->setForeground(kCostColumn, colour);
        RecalcBomTotals();
        break;
    case 8:
        line->setText(kTotalColumn, box->text());
        line->setForeground(kTotalColumn, colour);
        break;
    default:
        break;
    }
}

// ---- picker ----

void BomEditor::PickComponent(int comboIndex) {
    // The picker fills the entry only while it is open for a line.
    if (!bomEntryEditable_ || comboIndex < 0 || comboIndex >= c_.cobStk->count())
        return;
    // Combo items carry a component row number as data; items without one, or a row with no code,
    // are ignored. The boxes set here go through FieldChanged just as typed text would.
    bool ok = false;
    const int row = c_.cobStk->itemData(comboIndex).toInt(&ok);
    if (!ok)
        return;
    const ComponentRow component = ctx_.Component(row);
    if (component.code.isEmpty())
        return;
    c_.txtBox[kLineCodeBox]->setText(component.code);
    c_.txtBox[kLineDescriptionBox]->setText(component.description);
    c_.txtBox[kLineCostBox]->setText(component.price());
}

// ---- save ----

bool BomEditor::CreateProduct() {
    // Returns true only for a committed copy. Otherwise lastSaveError_ says why, and keepEditing_
    // tells cmdNew_Click that the user chose to go on editing.
    lastSaveError_.clear();
    keepEditing_ = false;
    // The guard comes before the store check so that the busy state is also reset on that early
    // return.
    BusyGuard busy(ctx_);
    StockDataComponent* store = ctx_.Store();
    if (!store) {
        lastSaveError_ = QStringLiteral("No company is open");
        return false;
    }
    try {
        DuplicateRequest request;
        request.sourceCode = ctx_.SelectedCode();
        request.newCode = c_.txtBox[kCodeBox]->text();
        request.description = c_.txtBox[kDescriptionBox]->text();
        request.costPriceText = c_.txtBox[kCostPriceBox]->text();
        request.salesPriceText = c_.txtBox[kSalesPriceBox]->text();
        request.memo = c_.rtbMemo->toPlainText();
        request.unitDecimals = ctx_.UnitDecimals();
        request.maxSlots = ctx_.session().maxBomComponents();
        const int count = c_.lviTran->topLevelItemCount();
        request.lines.reserve(count);
        for (int i = 0; i < count; ++i) {
            const QTreeWidgetItem* item = c_.lviTran->topLevelItem(i);
            request.lines.append(
                {item->text(0), item->text(kQtyColumn), item->text(kCostColumn), ItemTag(item)});
        }

        // A code taken meanwhile (another user, another workstation, the admin command) is
        // never written over: the user may take the next free one or go on editing. The
        // check is made again after a refused save, for a code taken during the save itself.
        const auto takenMeanwhile = [&]() -> bool {
            // Returns true to stop the save and false to go ahead, possibly under the next free
            // code it has put into the request and the code box.
            if (!store->FindStock(request.newCode))
                return false;
            QString next;
            QString why;
            if (!FindNextFreeCode(*store, request.sourceCode, ctx_.Options(), &next, &why)) {
                lastSaveError_ = why;
                return true;
            }
            // As at New: a code the field would cut is never offered.
            if (next.size() > c_.txtBox[kCodeBox]->maxLength()) {
                lastSaveError_ = QStringLiteral("Stock code ") + request.newCode +
                                 QStringLiteral(" already exists, and the next free code ") + next +
                                 QStringLiteral(" is longer than the ") +
                                 QString::number(c_.txtBox[kCodeBox]->maxLength()) +
                                 QStringLiteral(" characters a stock code can have");
                return true;
            }
            const int answer = ctx_.Windows().Message(
                c_.window,
                request.newCode + QStringLiteral(" was created meanwhile. Save this copy as ") +
                    next + QStringLiteral("?"),
                QStringLiteral("Duplicating Product"), StyleQuestion);
            // Any answer other than Yes keeps the edits open, and lastSaveError_ stays empty.
            if (answer != AnswerYes) {
                keepEditing_ = true;
                return true;
            }
            request.newCode = next;
            c_.txtBox[kCodeBox]->setText(next);
            return false;
        };
        const auto showTotalMismatch = [this](const QString& prompt) {
            ctx_.Windows().Message(c_.window, prompt, QStringLiteral("Debug Message"),
                                   StyleExclamation);
        };

        DuplicateOutcome outcome;
        // Each round either saves, stops, or moves past a code someone else has just taken.
        for (int round = 0; round < 3 && !outcome.committed; ++round) {
            if (takenMeanwhile())
                return false;
            outcome = WriteDuplicate(*store, request,
                                     round == 0 ? showTotalMismatch
                                                : std::function<void(const QString&)>());
            if (!outcome.committed && !store->FindStock(request.newCode))
                break;
        }

        if (!outcome.committed) {
            // The outcome's own error is used first, and the store's last error otherwise.
            lastSaveError_ = outcome.error.isEmpty() ? store->LastError() : outcome.error;
            return false;
        }
        // Only a committed copy takes its code; after a failure the same code is proposed again.
        if (QTreeWidgetItem* source = sourceLine()) {
            const QString tag = SequenceAfterSave(request.newCode, request.sourceCode,
                                                  ctx_.Options().suffixDelimiter);
            SetItemTag(source, tag);
            CopyCount copies = ItemCopies(source);
            ++copies.copies;
            copies.last = QDateTime::currentDateTimeUtc();
            SetItemCopies(source, copies);
            SetItemHoverText(source, SequenceTooltip(tag, copies.copies, copies.last));
        }
        return true;
    } catch (const std::exception& e) {
        lastSaveError_ = QString::fromLocal8Bit(e.what());
    } catch (...) {
        // Exceptions not derived from std::exception carry no text, so the store's last error is
        // used.
        lastSaveError_ = store->LastError();
    }
    // Either catch may leave the error empty, and a fixed text is then used.
    if (lastSaveError_.isEmpty())
        lastSaveError_ = QStringLiteral("The company store failed while saving");
    return false;
}

} // namespace replikat
