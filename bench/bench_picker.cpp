// The component picker narrowing 40,000 components as the user types, with the floor beside
// it: the same keystrokes narrowed by hand over the same rows into a plain list.
#include "bench.h"

#include "ui/main/componentlistmodel.h"
#include "ui/main/componentpicker.h"
#include "ui/main/componenttable.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>

#include <algorithm>
#include <vector>

namespace replikat::bench {
namespace {

constexpr int kComponents = 40000;

QVector<ComponentRow> components() {
    const char* const woods[] = {"Oak", "Pine", "Beech", "Teak", "Walnut", "Ash", "Birch"};
    const char* const parts[] = {"slat", "leg", "rail", "top", "screw", "hinge", "panel"};
    QVector<ComponentRow> rows;
    rows.reserve(kComponents);
    for (int i = 0; i < kComponents; ++i) {
        const QString description =
            QStringLiteral("%1 %2 %3 mm")
                .arg(QLatin1String(woods[i % 7]), QLatin1String(parts[(i / 7) % 7]))
                .arg(10 + i % 990);
        rows.append(
            {QStringLiteral("PART%1").arg(i + 1, 6, 10, QLatin1Char('0')), description, 1.0, 2});
    }
    return rows;
}

// What a user types and takes back, one keystroke at a time.
const QStringList& keystrokes() {
    static const QStringList typed = {
        "o", "oa", "oak", "oak ", "oak s", "oak sl", "oak s", "oak ", "oak",  "oa", "o",  "",
        "4", "42", "427", "4",    "",      "t",      "te",    "tea",  "teak", "e",  "ea", "eac"};
    return typed;
}

// The floor: the same rows narrowed by hand for the same keystrokes, within the last hits when
// the new text holds the old one, shown in a plain list under a plain line edit.
class FloorPicker : public QAbstractListModel {
public:
    explicit FloorPicker(const QVector<ComponentRow>& rows) : rows_(rows) {
        view_.setModel(this);
        view_.setUniformItemSizes(true);
        view_.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        edit_.show();
    }
    // The list as large as the picker's own, so both paint as many entries.
    void setListSize(const QSize& size) { view_.resize(size); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(hits_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= hits_.size())
            return QVariant();
        const ComponentRow& row = rows_.at(hits_.at(index.row()));
        return QString(row.code + QStringLiteral(" - ") + row.description);
    }
    void type(const QString& text) {
        edit_.setText(text);
        const bool narrowing = !text_.isEmpty() && text.contains(text_, Qt::CaseInsensitive);
        text_ = text;
        QVector<int> found;
        const auto matches = [&text](const ComponentRow& row) {
            return row.code.contains(text, Qt::CaseInsensitive) ||
                   row.description.contains(text, Qt::CaseInsensitive);
        };
        if (narrowing) {
            for (const int i : std::as_const(hits_)) {
                if (matches(rows_.at(i)))
                    found.append(i);
            }
        } else if (!text.isEmpty()) {
            for (int i = 0; i < rows_.size(); ++i) {
                if (matches(rows_.at(i)))
                    found.append(i);
            }
        }
        beginResetModel();
        hits_ = std::move(found);
        endResetModel();
        if (text.isEmpty())
            view_.hide();
        else
            view_.show();
    }

private:
    const QVector<ComponentRow>& rows_;
    QLineEdit edit_;
    QListView view_;
    QString text_;
    QVector<int> hits_;
};

// The picker narrowing 40,000 components as the keystrokes come, each answered when the list
// under it is narrowed and painted: the whole sequence timed, beside the floor's sequence.
void pickerFilter() {
    ComponentTable table;
    QComboBox combo;
    auto* model = new ComponentListModel(table, &combo);
    combo.setModel(model);
    ComponentPicker picker(&combo, table);
    model->beginChange();
    table.assign(components());
    model->endChange();
    combo.show();
    QApplication::processEvents();
    QLineEdit* edit = combo.lineEdit();
    edit->setText(QStringLiteral("o"));
    picker.Search(QStringLiteral("o"));
    QApplication::processEvents();
    FloorPicker floor(table.rows());
    floor.setListSize(picker.completer()->popup()->size());
    edit->setText(QString());
    picker.Search(QString());

    double worst = 0;
    const Paired paired =
        Alternate(kMinRounds, Timed([&] {
                      for (const QString& text : keystrokes()) {
                          QElapsedTimer t;
                          t.start();
                          edit->setText(text);
                          picker.Search(text);
                          QApplication::processEvents();
                          worst = std::max(worst, static_cast<double>(t.nsecsElapsed()) / 1e6);
                      }
                  }),
                  Timed([&] {
                      for (const QString& text : keystrokes()) {
                          floor.type(text);
                          QApplication::processEvents();
                      }
                  }));
    ReportWithFloor(QStringLiteral("picker_filter_40000"), paired, QStringLiteral("ms"));
    Report(QStringLiteral("picker_filter_40000_worst"), worst, QStringLiteral("ms"));
}
REPLIKAT_BENCHMARK(pickerFilter);

} // namespace
} // namespace replikat::bench
