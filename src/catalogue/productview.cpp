#include "productview.h"

#include "core/copyrules.h"
#include "core/numbertext.h"
#include "core/templatecodes.h"

#include <QVarLengthArray>

#include <algorithm>
#include <exception>
#include <optional>

namespace replikat {
namespace {

// The store never has more slots than this, whatever the caller asks for.
constexpr int kMaxSlots = 50;
const QString kStoreFailed = QStringLiteral("The company store failed while reading the product");

// Reads a field and turns a failed read into an exception, so that the steps below read as
// the procedure does and a failure ends them in one place.
struct StoreFailure {
    QString text;
};

QString readField(StockDataComponent& store, const QString& name) {
    QString value = store.GetStockField(name);
    QString failure = store.LastError();
    if (!failure.isEmpty())
        throw StoreFailure{std::move(failure)};
    return value;
}

// A FindStock that answered False: the record is not there (true), or the store could not
// tell (an exception with its reason).
bool notFound(StockDataComponent& store) {
    if (FoundNothing(store))
        return true;
    QString failure = store.LastError();
    throw StoreFailure{failure.isEmpty() ? kStoreFailed : std::move(failure)};
}

bool find(StockDataComponent& store, const QString& code) {
    return store.FindStock(code) || !notFound(store);
}

} // namespace

bool FoundNothing(const StockDataComponent& store) {
    const StoreErrorKind kind = store.LastErrorKind();
    return kind == StoreErrorKind::None || kind == StoreErrorKind::NotFound;
}

ProductView ReadProductView(StockDataComponent& store, const ProductViewRequest& request) {
    ProductView view;
    const int maxSlots = request.maxSlots < 0 ? 0 : std::min(request.maxSlots, kMaxSlots);
    const int qtyDecimals = request.qtyDecimals;
    const int unitDecimals = request.unitDecimals;
    BomTotal bomTotal(unitDecimals);

    try {
        if (!find(store, request.code)) {
            view.description = QStringLiteral("Product Not Found");
        } else {
            view.looked = true;
            view.description = readField(store, QStringLiteral("DESCRIPTION"));
            view.salesPrice = FormatNumber(
                LeadingNumber(readField(store, QStringLiteral("SALES_PRICE"))), unitDecimals);
            view.memo = readField(store, QStringLiteral("MEMO"));

            // Every slot is read before any component is looked up: the lookups move the
            // store's current record away from the product.
            QVarLengthArray<QString, kMaxSlots> codes;
            QVarLengthArray<double, kMaxSlots> quantities;
            for (int slot = 1; slot <= maxSlots; ++slot) {
                const QString number = QString::number(slot);
                codes.append(
                    TrimSpaces(readField(store, QStringLiteral("COMPONENT_CODE_") + number)));
                const QString qtyText = readField(store, QStringLiteral("COMPONENT_QTY_") + number);
                const std::optional<double> qty = StrictNumber(qtyText);
                quantities.append(qty ? *qty : 0.0);
                if (!qty && !codes.back().isEmpty()) {
                    view.warnings << QStringLiteral(
                                         "Product %1: component quantity in slot %2 is not a "
                                         "number (\"%3\"); shown as 0")
                                         .arg(request.code, number, qtyText);
                }
            }

            const QString descriptionField = QStringLiteral("DESCRIPTION");
            const QString priceField = QStringLiteral("LAST_PURCHASE_PRICE");
            for (int i = 0; i < codes.size(); ++i) {
                if (codes[i].isEmpty())
                    continue;
                BomLine line;
                line.code = codes[i];
                double cost = 0;
                double total = 0;
                if (find(store, line.code)) {
                    line.tooltip = readField(store, descriptionField);
                    line.tag = QStringLiteral("Y");
                    cost = LeadingNumber(readField(store, priceField));
                    total = cost * quantities[i];
                } else {
                    line.tooltip = QStringLiteral("Invalid Product Code");
                    line.tag = QStringLiteral("X");
                }
                line.qty = FormatNumber(quantities[i], qtyDecimals);
                line.cost = FormatNumber(cost, unitDecimals);
                line.total = FormatNumber(total, unitDecimals);
                // Each line counts as it is shown, rounded.
                bomTotal.addLineTotal(LeadingNumber(line.total));
                view.lines.append(std::move(line));
            }

            view.found = find(store, request.code);
        }
    } catch (const StoreFailure& failure) {
        view.error = failure.text;
    } catch (const std::exception& e) {
        view.error = QString::fromLocal8Bit(e.what());
        if (view.error.isEmpty())
            view.error = kStoreFailed;
    } catch (...) {
        view.error = kStoreFailed;
    }
    if (!view.error.isEmpty()) {
        // An incomplete view is not the product: the window must not offer it for copying.
        view.found = false;
    }

    view.costPrice = FormatNumber(bomTotal.value(), unitDecimals);
    double salesPrice = 0;
    if (SalesPriceFromCost(LeadingNumber(view.costPrice), request.multiplier, unitDecimals,
                           &salesPrice))
        view.salesPrice = FormatNumber(salesPrice, unitDecimals);
    return view;
}

} // namespace replikat
