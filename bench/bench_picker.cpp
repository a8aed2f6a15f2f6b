// The component picker narrowing 40,000 components as the user types, with the floor beside
// it: the same case-insensitive search as a bare loop over the codes and descriptions.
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

    // What a user types and takes back, one keystroke at a time; each is answered when the
    // list under the picker is narrowed and painted.
    const QStringList typed = {"o",   "oa", "oak", "oak ", "oak s", "oak sl", "oak s", "oak ",
                               "oak", "oa", "o",   "",     "4",     "42",     "427",   "4",
                               "",    "t",  "te",  "tea",  "teak",  "e",      "ea",    "eac"};
    QLineEdit* edit = combo.lineEdit();
    std::vector<double> times;
    for (int round = 0; round < 3; ++round) {
        for (const QString& text : typed) {
            QElapsedTimer t;
            t.start();
            edit->setText(text);
            picker.Search(text);
            QApplication::processEvents();
            times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double worst = sorted.back();

    // The floor: the same search as a bare loop over all rows (the widest case: no narrowing).
    const QVector<ComponentRow>& rows = table.rows();
    int hits = 0;
    const double floor = MedianMs(9, [&] {
        hits = 0;
        for (const ComponentRow& row : rows)
            hits += row.code.contains(QLatin1String("o"), Qt::CaseInsensitive) ||
                    row.description.contains(QLatin1String("o"), Qt::CaseInsensitive);
    });
    (void)hits;

    Report(QStringLiteral("picker_filter_40000"), median, QStringLiteral("ms"));
    Report(QStringLiteral("picker_filter_40000_worst"), worst, QStringLiteral("ms"));
    Report(QStringLiteral("picker_filter_40000_floor_search"), floor, QStringLiteral("ms"));
    if (floor > 0)
        Report(QStringLiteral("picker_filter_40000_vs_floor"), median / floor, QStringLiteral("x"));
}
REPLIKAT_BENCHMARK(pickerFilter);

} // namespace
} // namespace replikat::bench
