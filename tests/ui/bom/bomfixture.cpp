#include "bomfixture.h"

#include "catalogue/productview.h"
#include "main/colours.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

namespace replikat::test {
namespace {

// Each table is indexed by field 0..8. Fields 0-3 are the product fields (code, description, cost,
// sales price) and 4-8 the BOM entry fields (code, description, quantity, cost, total). Each kind
// is stored on that field's label as its "tag" property.
const char* const kKinds[9] = {"cod", "txt", "amt", "amt", "cod", "txt", "qty", "amt", "amt"};
// Fields 1, 3 and 6 are created open, as in the window; the constructor locks them all afterwards,
// so in a test they open only when the editor opens them.
const bool kOpenAtStart[9] = {false, true, false, true, false, false, true, false, false};
const int kMaxLengths[9] = {30, 60, 0, 0, 30, 60, 0, 0, 0}; // as the window sets them

// Applies all three marks that the tests check for an open or closed field: the read-only flag
// (only on a QLineEdit), the base colour, and StrongFocus versus ClickFocus, so Tab cannot reach a
// closed field.
void setOpen(QWidget* field, bool open) {
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->setReadOnly(!open);
    QPalette p = field->palette();
    p.setColor(QPalette::Base, open ? OpenColour : ReadOnlyColour);
    field->setPalette(p);
    field->setFocusPolicy(open ? Qt::StrongFocus : Qt::ClickFocus);
}

} // namespace

BomFixture::BomFixture() {
    sessionValues.SageDataVersion = QStringLiteral("12");
    c.window = &window;
    c.cmdNew = new QPushButton(QStringLiteral("New"), &window);
    c.cmdExit = new QPushButton(QStringLiteral("Exit"), &window);
    c.cmdMenu = new QPushButton(QStringLiteral("Menu"), &window);
    c.lviMain = new QTreeWidget(&window);
    c.lviMain->setObjectName(QStringLiteral("lviMain"));
    c.lviMain->setHeaderLabels({QStringLiteral("Product"), QStringLiteral("Description")});
    c.lviTran = new QTreeWidget(&window);
    c.lviTran->setObjectName(QStringLiteral("lviTran"));
    c.lviTran->setRootIsDecorated(false);
    c.lviTran->setHeaderLabels({QStringLiteral("BOM Product"), QStringLiteral("Qty"),
                                QStringLiteral("Cost"), QStringLiteral("Total")});
    c.fraProd = new QGroupBox(QStringLiteral("Product Details"), &window);
    c.fraMemo = new QGroupBox(QStringLiteral("Notes"), &window);
    c.fraBom = new QGroupBox(QStringLiteral("BOM Entry Details"), &window);
    for (int i = 0; i < 9; ++i) {
        // The first four boxes go into the product frame and the other five into the BOM entry
        // frame.
        QGroupBox* frame = i < 4 ? c.fraProd : c.fraBom;
        auto* field = new FieldBox(i, frame);
        setOpen(field, kOpenAtStart[i]);
        // Zero in kMaxLengths means the window sets no limit, so the widget keeps its default.
        if (kMaxLengths[i] > 0)
            field->setMaxLength(kMaxLengths[i]);
        c.txtBox[static_cast<size_t>(i)] = field;
        auto* label = new QLabel(frame);
        label->setProperty("tag", QLatin1String(kKinds[i]));
        c.lblLabel[static_cast<size_t>(i)] = label;
    }
    c.rtbMemo = new QTextEdit(c.fraMemo);
    c.rtbMemo->setAcceptRichText(false);
    c.cobStk = new QComboBox(c.fraBom);
    c.cobStk->hide();

    // The editor is created last, after every control in c exists, because it receives c and this
    // fixture as its context.
    editor = std::make_unique<BomEditor>(c, *this);
    // At rest every field is read-only (the list load closes the open ones).
    editor->LockProductFields();
    editor->LockBomFields();
    editor->ClearProductFields();
    editor->ClearBomFields();
    window.resize(800, 600);
    window.show();
}

BomFixture::~BomFixture() {
    // Members are destroyed in reverse order of declaration, so store and windows would go before
    // editor. Releasing the editor first means it never outlives the widgets and store it refers
    // to.
    editor.reset();
}

QTreeWidgetItem* BomFixture::line(int row) const {
    return c.lviTran->topLevelItem(row);
}

int BomFixture::lineCount() const {
    return c.lviTran->topLevelItemCount();
}

QStringList BomFixture::lineTexts(int column) const {
    QStringList texts;
    for (int i = 0; i < lineCount(); ++i)
        texts << line(i)->text(column);
    return texts;
}

void BomFixture::addStock(const QString& code, const QString& description, const QString& price,
                          const QString& salesPrice, const QString& memo) {
    store.addRecord(code, {{QStringLiteral("DESCRIPTION"), description},
                           {QStringLiteral("LAST_PURCHASE_PRICE"), price},
                           {QStringLiteral("SALES_PRICE"), salesPrice},
                           {QStringLiteral("MEMO"), memo}});
}

// Slot numbers start at 1: pair i fills COMPONENT_CODE_<i+1> and COMPONENT_QTY_<i+1>. Slots beyond
// the given list are left as they were.
void BomFixture::setComponents(const QString& code, const QVector<QPair<QString, QString>>& slots) {
    for (int i = 0; i < slots.size(); ++i) {
        const QString n = QString::number(i + 1);
        store.setField(code, QStringLiteral("COMPONENT_CODE_") + n, slots[i].first);
        store.setField(code, QStringLiteral("COMPONENT_QTY_") + n, slots[i].second);
    }
}

QTreeWidgetItem* BomFixture::addTemplate(const QString& code, const QString& tag) {
    auto* item = new QTreeWidgetItem(c.lviMain, {code, store.field(code, "DESCRIPTION")});
    // The tag is the template's last sequence number as text; with "006" the editor proposes the
    // code PLANK-007.
    SetItemTag(item, tag);
    SetItemHoverText(item, QStringLiteral("Last Sequence Number is ") + tag);
    return item;
}

void BomFixture::addPickerEntry(const QString& code, const QString& description, double price) {
    // The combo entry's data is components.size() after the append, which is the 1-based row that
    // Component(row) resolves back to this entry.
    components.append({code, description, price, 2});
    c.cobStk->addItem(code + QStringLiteral(" - ") + description,
                      static_cast<int>(components.size()));
}

int BomFixture::pickerIndexOf(const QString& code) const {
    for (int i = 0; i < c.cobStk->count(); ++i) {
        // The prefix includes " - ", so the code GLUE does not match an entry for GLUEX. Returns
        // -1 when no entry matches.
        if (c.cobStk->itemText(i).startsWith(code + QStringLiteral(" - ")))
            return i;
    }
    return -1;
}

// Every lviMain item with this code is selected. selectedCode is set even when no item matches;
// LoadProduct clears it when the store has no record for the code.
void BomFixture::selectProduct(const QString& code) {
    for (int i = 0; i < c.lviMain->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = c.lviMain->topLevelItem(i);
        if (item->text(0) == code) {
            c.lviMain->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    selectedCode = code;
    LoadProduct();
}

void BomFixture::clickLine(int row) {
    c.lviTran->setCurrentItem(line(row));
    line(row)->setSelected(true);
    editor->ShowBomLine();
}

void BomFixture::leave(int index) {
    editor->LeaveField(index);
}

void BomFixture::SetBusy(bool on) {
    busy = on;
    (on ? busyOnCount : busyOffCount)++;
    // New is enabled only while the fixture is not busy and a product is selected.
    c.cmdNew->setEnabled(!on && !selectedCode.isEmpty());
    c.cmdExit->setEnabled(!on);
}

ComponentRow BomFixture::Component(int row) const {
    // Rows are 1-based. Zero, negative or past-the-end rows give a default ComponentRow.
    return row >= 1 && row <= components.size() ? components[row - 1] : ComponentRow{};
}

void BomFixture::LoadProduct() {
    ++loadCount;
    SetBusy(true);
    editor->LockProductFields();
    editor->LockBomFields();
    editor->ClearProductFields();
    editor->ClearBomFields();
    // With no selection the fields stay cleared and locked, and busy is still switched off again.
    if (selectedCode.isEmpty()) {
        SetBusy(false);
        return;
    }
    ProductViewRequest request;
    request.code = selectedCode;
    request.maxSlots = sessionValues.maxBomComponents();
    request.qtyDecimals = qtyDecimals;
    request.unitDecimals = unitDecimals;
    request.multiplier = options.multiplier();
    const ProductView view = ReadProductView(store, request);
    // Only the code box depends on view.found; the other fields and the lines take whatever the
    // view holds.
    if (view.found)
        box(0)->setText(selectedCode);
    box(1)->setText(view.description);
    box(2)->setText(view.costPrice);
    box(3)->setText(view.salesPrice);
    c.rtbMemo->setPlainText(view.memo);
    for (const BomLine& bomLine : view.lines) {
        auto* item = new QTreeWidgetItem(c.lviTran,
                                         {bomLine.code, bomLine.qty, bomLine.cost, bomLine.total});
        SetItemTag(item, bomLine.tag);
        SetItemHoverText(item, bomLine.tooltip);
    }
    // Each product field is normalised by the leave-field step and then remembered, so the loaded
    // text counts as unchanged and shows in the normal colour until it is edited.
    for (int i = 0; i <= 3; ++i) {
        editor->LeaveField(i);
        editor->RememberField(i);
    }
    // The code is cleared before SetBusy(false), so for an unknown product New stays disabled
    // after the load.
    if (!view.found)
        selectedCode.clear();
    SetBusy(false);
    if (lineCount() > 0) {
        c.lviTran->setCurrentItem(line(0));
        line(0)->setSelected(true);
        editor->ShowBomLine();
    }
}

} // namespace replikat::test
