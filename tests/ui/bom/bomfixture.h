#pragma once

#include "fakestockdata.h"
#include "main/bomeditor.h"
#include "main/fieldbox.h"
#include "main/maincontrols.h"
#include "seam/windowseam.h"

#include "core/session.h"

#include <QVector>
#include <QWidget>

#include <memory>

namespace replikat::test {

// Message boxes are recorded and answered from `answers`, then OK; no secondary window opens.
class RecordingWindows : public WindowSeam {
public:
    struct Shown {
        QString prompt;
        QString title;
        int style = 0;
    };
    QVector<Shown> messages;
    QVector<int> answers; // given in turn; OK once none is left

    void ShowOptions(QWidget*) override {}
    void ShowPath(QWidget*) override {}
    void ShowLogin(QWidget*) override {}
    void ShowHelp(QWidget*) override {}
    void ShowGlobal(QWidget*) override {}
    void ShowAbout(QWidget*) override {}
    void RunNewsCheck(QWidget*, bool, std::function<void(bool)>) override {}
    bool ShowRecost(QWidget*, StockDataComponent&, const RecostSettings&, bool) override {
        return false;
    }
    int Message(QWidget*, const QString& prompt, const QString& title, int style) override {
        messages.append({prompt, title, style});
        return answers.isEmpty() ? int(AnswerOk) : answers.takeFirst();
    }
};

// A stand-in for the main window: the controls the editor works on (real widgets with the
// window's names, label tags and list columns), an in-memory company, and a LoadProduct
// that shows a product the way the window does.
class BomFixture : public EditorContext {
public:
    BomFixture();
    ~BomFixture() override;

    QWidget window;
    MainControls c;
    std::unique_ptr<BomEditor> editor;

    Session sessionValues;
    DuplicationOptions options = DuplicationOptions::defaults();
    int qtyDecimals = 2;
    int unitDecimals = 2;
    FakeStockData store;
    bool storeAvailable = true;
    RecordingWindows windows;
    QVector<ComponentRow> components;
    QString selectedCode;

    bool busy = false;
    int busyOnCount = 0;
    int busyOffCount = 0;
    int loadCount = 0;
    bool closed = false;

    FieldBox* box(int index) const { return c.txtBox[static_cast<size_t>(index)]; }
    QTreeWidgetItem* line(int row) const;
    int lineCount() const;
    QStringList lineTexts(int column = 0) const;

    // A stock record in the company (SALES_PRICE, LAST_PURCHASE_PRICE, MEMO as given).
    void addStock(const QString& code, const QString& description, const QString& price = "0",
                  const QString& salesPrice = "0", const QString& memo = QString());
    // Component slots 1.. of a record: pairs of code and quantity text.
    void setComponents(const QString& code, const QVector<QPair<QString, QString>>& slots);
    // A template line in lviMain with its last sequence number.
    QTreeWidgetItem* addTemplate(const QString& code, const QString& tag);
    // A picker entry for a component record (ComponentTable row and cobStk entry).
    void addPickerEntry(const QString& code, const QString& description, double price);
    int pickerIndexOf(const QString& code) const;
    // Clicks the product in lviMain: SelectedCode and LoadProduct.
    void selectProduct(const QString& code);
    // Selects a BOM line and shows it, as a click on lviTran does.
    void clickLine(int row);
    // Focus leaves the field: the leave-field normalisation.
    void leave(int index);

    // EditorContext
    QString SelectedCode() const override { return selectedCode; }
    int QtyDecimals() const override { return qtyDecimals; }
    int UnitDecimals() const override { return unitDecimals; }
    DuplicationOptions Options() const override { return options; }
    const Session& session() const override { return sessionValues; }
    StockDataComponent* Store() override { return storeAvailable ? &store : nullptr; }
    void SetBusy(bool on) override;
    void LoadProduct() override;
    WindowSeam& Windows() override { return windows; }
    ComponentRow Component(int row) const override;
    void CloseWindow() override { closed = true; }
};

} // namespace replikat::test
