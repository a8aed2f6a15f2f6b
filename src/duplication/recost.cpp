#include "recost.h"

#include "core/copyrules.h"
#include "core/numbertext.h"
#include "core/templatecodes.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace replikat {
namespace {

constexpr int kProgressEvery = 1000;

QByteArrayView trimSpaces(QUtf8StringView text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == ' ')
        ++first;
    while (last > first && text[last - 1] == ' ')
        --last;
    return QByteArrayView(text.data() + first, last - first);
}

// A component line of an assembly: the record it names, or where the code that was not
// (yet) found when it was read is kept.
struct Line {
    int target = -1;
    int pendingAt = -1; // offset in Catalogue::text
    int pendingBytes = 0;
    double quantity = 0;
};

// Texts are kept as UTF-8 in one buffer shared by all records, so reading a record makes no
// string of its own; strings are made only for what a plan reports.
struct Record {
    qsizetype codeAt = 0;
    int codeBytes = 0;
    qsizetype descriptionAt = 0; // assemblies only
    int descriptionBytes = 0;
    double lastPurchasePrice = 0;
    double averageCost = 0;
    double salesPrice = 0;
    int firstLine = 0;
    int lineCount = 0; // filled slots; above 0 makes it an assembly
};

// Every record with what a recost needs. Components are found as they are read when their
// code came earlier (the usual case: codes arrive in order); the rest at the end.
class Catalogue final : public BomRecordReader {
public:
    Catalogue(int slots, std::function<void(int)> progress)
        : maxSlots_(slots), progress_(std::move(progress)) {}

    std::vector<Record> records;
    std::vector<Line> lines;
    QByteArray text;

    QByteArrayView code(int i) const {
        const Record& r = records[static_cast<size_t>(i)];
        return QByteArrayView(text.constData() + r.codeAt, r.codeBytes);
    }
    QString codeText(int i) const { return QString::fromUtf8(code(i)); }
    QString description(int i) const {
        const Record& r = records[static_cast<size_t>(i)];
        return QString::fromUtf8(text.constData() + r.descriptionAt, r.descriptionBytes);
    }
    QString lineCode(const Line& line) const {
        return line.target >= 0
                   ? codeText(line.target)
                   : QString::fromUtf8(text.constData() + line.pendingAt, line.pendingBytes);
    }

    // Stock codes to record numbers: open addressing over the hashes, so a look-up costs one
    // probe of a flat array and compares texts only when the hashes agree.
    int find(QByteArrayView wanted) const {
        if (slots_.empty())
            return -1;
        const size_t hash = qHash(wanted);
        for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.index < 0)
                return -1;
            if (slot.hash == hash && code(slot.index) == wanted)
                return slot.index;
        }
    }
    int find(const QString& wanted) const { return find(QByteArrayView(wanted.toUtf8())); }

    void take(const BomRecordRow& row) override {
        Record r;
        r.codeAt = text.size();
        r.codeBytes = static_cast<int>(row.code.size());
        text.append(row.code.data(), row.code.size());
        r.lastPurchasePrice = row.lastPurchasePrice;
        r.averageCost = row.averageCostPrice;
        r.salesPrice = row.salesPrice;
        r.firstLine = static_cast<int>(lines.size());
        for (int i = 0; i < row.lineCount; ++i) {
            const BomLineView& slot = row.lines[i];
            if (slot.slot > maxSlots_)
                continue;
            const QByteArrayView wanted = trimSpaces(slot.code);
            if (wanted.isEmpty())
                continue;
            Line line;
            line.quantity = slot.quantity;
            line.target = find(wanted);
            if (line.target < 0) {
                line.pendingAt = static_cast<int>(text.size());
                line.pendingBytes = static_cast<int>(wanted.size());
                text.append(wanted.data(), wanted.size());
            }
            lines.push_back(line);
        }
        r.lineCount = static_cast<int>(lines.size()) - r.firstLine;
        if (r.lineCount > 0) {
            r.descriptionAt = text.size();
            r.descriptionBytes = static_cast<int>(row.description.size());
            text.append(row.description.data(), row.description.size());
        }
        const int index = static_cast<int>(records.size());
        records.push_back(r);
        insert(index);
        if (progress_ && records.size() % kProgressEvery == 0)
            progress_(static_cast<int>(records.size()));
    }

    void resolvePending() {
        for (Line& line : lines) {
            if (line.pendingAt < 0)
                continue;
            const int found =
                find(QByteArrayView(text.constData() + line.pendingAt, line.pendingBytes));
            if (found >= 0) {
                line.target = found;
                line.pendingAt = -1;
            }
        }
    }

private:
    struct Slot {
        size_t hash = 0;
        int index = -1;
    };
    void insert(int index) {
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        place({qHash(code(index)), index});
        ++count_;
    }
    void place(const Slot& slot) {
        size_t at = slot.hash & mask_;
        while (slots_[at].index >= 0)
            at = (at + 1) & mask_;
        slots_[at] = slot;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot());
        mask_ = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.index >= 0)
                place(slot);
        }
    }

    int maxSlots_;
    std::function<void(int)> progress_;
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;
};

bool sameNumber(double a, double b) {
    return a == b;
}

QString joinCodes(const QStringList& codes) {
    return codes.join(QStringLiteral(", "));
}

} // namespace

RecostPlan PlanRecost(StockDataComponent& store, const RecostSettings& settings,
                      const std::function<void(int recordsRead)>& progress) {
    RecostPlan plan;
    const int slots = std::clamp(settings.maxSlots, 0, kMaxBomSlots);
    Catalogue cat(slots, progress);
    try {
        if (!store.ReadBomRecords(cat, slots)) {
            plan.error = store.LastError().isEmpty()
                             ? QStringLiteral("The stock records could not be read")
                             : store.LastError();
            return plan;
        }
    } catch (const std::exception& e) {
        plan.error =
            QStringLiteral("Reading the stock records failed: ") + QString::fromLocal8Bit(e.what());
        return plan;
    }
    cat.resolvePending();
    plan.recordsRead = static_cast<int>(cat.records.size());
    if (progress)
        progress(plan.recordsRead);

    const auto& records = cat.records;
    const int n = static_cast<int>(records.size());
    const auto isAssembly = [&records](int i) {
        return records[static_cast<size_t>(i)].lineCount > 0;
    };

    // The assemblies chosen; the walk below adds the sub-assemblies beneath them.
    std::vector<int> seeds;
    if (settings.codes.isEmpty() && settings.templateCode.isEmpty()) {
        for (int i = 0; i < n; ++i) {
            if (isAssembly(i))
                seeds.push_back(i);
        }
    } else {
        QSet<int> chosen;
        for (const QString& code : settings.codes) {
            const int found = cat.find(code);
            if (found < 0) {
                plan.problems.append({code, QStringLiteral("not in the company"), {}});
            } else if (!isAssembly(found)) {
                plan.problems.append({code, QStringLiteral("has no BOM"), {}});
            } else {
                chosen.insert(found);
            }
        }
        if (!settings.templateCode.isEmpty()) {
            for (int i = 0; i < n; ++i) {
                if (!isAssembly(i))
                    continue;
                const QString code = cat.codeText(i);
                if (!code.startsWith(settings.templateCode))
                    continue;
                const CopyCode copy = DetectCopy(code, settings.delimiter);
                if (code == settings.templateCode ||
                    (copy.isCopy && copy.templateLength == settings.templateCode.size()))
                    chosen.insert(i);
            }
        }
        seeds.assign(chosen.cbegin(), chosen.cend());
        std::sort(seeds.begin(), seeds.end());
    }

    // Strongly connected parts of the BOM graph (iterative Tarjan): they come out bottom-up,
    // each after every part it uses, so sub-assemblies are costed before what contains them.
    enum class State { Open, Costed, Failed };
    std::vector<int> order(static_cast<size_t>(n), -1);
    std::vector<int> low(static_cast<size_t>(n), 0);
    std::vector<char> onStack(static_cast<size_t>(n), 0);
    std::vector<State> state(static_cast<size_t>(n), State::Open);
    std::vector<double> newCost(static_cast<size_t>(n), 0);
    std::vector<int> stack;
    struct Frame {
        int node;
        int next; // the next line to follow
    };
    std::vector<Frame> calls;
    int counter = 0;
    const int qtyDecimals = settings.qtyDecimals;
    const int unitDecimals = settings.unitDecimals;

    // A whole number shows as itself at any decimals; only others need the rounding.
    const auto shown = [](double value, int decimals) {
        return value == std::trunc(value) && std::fabs(value) < 1e15
                   ? value
                   : RoundToDecimals(value, decimals);
    };
    // A part's unit cost as shown, worked out once however many BOMs use it.
    std::vector<double> shownCosts(static_cast<size_t>(n), std::nan(""));
    const auto shownCost = [&](int i) {
        double& c = shownCosts[static_cast<size_t>(i)];
        if (std::isnan(c))
            c = shown(records[static_cast<size_t>(i)].lastPurchasePrice, unitDecimals);
        return c;
    };

    const auto cost = [&](int v) {
        const Record& r = records[static_cast<size_t>(v)];
        ++plan.assemblies;
        QStringList unknown;
        QString blockedBy;
        BomTotal total(unitDecimals);
        for (int k = 0; k < r.lineCount; ++k) {
            const Line& line = cat.lines[static_cast<size_t>(r.firstLine + k)];
            if (line.target < 0) {
                unknown << cat.lineCode(line);
                continue;
            }
            double unitCost = 0;
            if (isAssembly(line.target)) {
                if (state[static_cast<size_t>(line.target)] != State::Costed) {
                    if (blockedBy.isEmpty())
                        blockedBy = cat.codeText(line.target);
                    continue;
                }
                unitCost = newCost[static_cast<size_t>(line.target)]; // shown already
            } else {
                unitCost = shownCost(line.target);
            }
            // As a copy counts its lines: the quantity and unit cost as shown, lines of no
            // quantity left out.
            const double quantity = shown(line.quantity, qtyDecimals);
            if (!(quantity > 0))
                continue;
            total.addLine(quantity, unitCost);
        }
        if (!unknown.isEmpty() || !blockedBy.isEmpty()) {
            state[static_cast<size_t>(v)] = State::Failed;
            ++plan.problemProducts;
            plan.problems.append(
                {cat.codeText(v),
                 !unknown.isEmpty()
                     ? QStringLiteral("unknown component%1 %2")
                           .arg(unknown.size() == 1 ? QString() : QStringLiteral("s"),
                                joinCodes(unknown))
                     : QStringLiteral("its component %1 cannot be recosted").arg(blockedBy),
                 {}});
            return;
        }
        state[static_cast<size_t>(v)] = State::Costed;
        RecostChange change;
        change.code = cat.codeText(v);
        change.description = cat.description(v);
        change.storedAverageCost = r.averageCost;
        change.storedLastPurchasePrice = r.lastPurchasePrice;
        change.newCost = total.value();
        newCost[static_cast<size_t>(v)] = change.newCost;
        change.storedSalesPrice = r.salesPrice;
        change.newSalesPrice = r.salesPrice;
        change.salesPriceFromCost = SalesPriceFromCost(change.newCost, settings.multiplier,
                                                       unitDecimals, &change.newSalesPrice);
        if (!sameNumber(change.newCost, r.averageCost) ||
            !sameNumber(change.newCost, r.lastPurchasePrice) ||
            !sameNumber(change.newSalesPrice, r.salesPrice))
            plan.changes.append(std::move(change));
    };

    const auto hasSelfLine = [&](int v) {
        const Record& r = records[static_cast<size_t>(v)];
        for (int k = 0; k < r.lineCount; ++k) {
            if (cat.lines[static_cast<size_t>(r.firstLine + k)].target == v)
                return true;
        }
        return false;
    };

    for (const int seed : seeds) {
        if (order[static_cast<size_t>(seed)] >= 0)
            continue;
        order[static_cast<size_t>(seed)] = low[static_cast<size_t>(seed)] = counter++;
        stack.push_back(seed);
        onStack[static_cast<size_t>(seed)] = 1;
        calls.push_back({seed, 0});
        while (!calls.empty()) {
            Frame& frame = calls.back();
            const int v = frame.node;
            const Record& r = records[static_cast<size_t>(v)];
            if (frame.next < r.lineCount) {
                const int w = cat.lines[static_cast<size_t>(r.firstLine + frame.next++)].target;
                if (w < 0 || !isAssembly(w))
                    continue;
                if (order[static_cast<size_t>(w)] < 0) {
                    order[static_cast<size_t>(w)] = low[static_cast<size_t>(w)] = counter++;
                    stack.push_back(w);
                    onStack[static_cast<size_t>(w)] = 1;
                    calls.push_back({w, 0}); // `frame` is not used after this
                } else if (onStack[static_cast<size_t>(w)]) {
                    low[static_cast<size_t>(v)] =
                        std::min(low[static_cast<size_t>(v)], order[static_cast<size_t>(w)]);
                }
                continue;
            }
            calls.pop_back();
            if (!calls.empty()) {
                const int u = calls.back().node;
                low[static_cast<size_t>(u)] =
                    std::min(low[static_cast<size_t>(u)], low[static_cast<size_t>(v)]);
            }
            if (low[static_cast<size_t>(v)] != order[static_cast<size_t>(v)])
                continue;
            std::vector<int> part;
            int w;
            do {
                w = stack.back();
                stack.pop_back();
                onStack[static_cast<size_t>(w)] = 0;
                part.push_back(w);
            } while (w != v);
            if (part.size() == 1 && !hasSelfLine(v)) {
                cost(v);
                continue;
            }
            // A cycle: no member has a cost to start from, so all are left as they are.
            QStringList members;
            for (const int m : part) {
                members << cat.codeText(m);
                state[static_cast<size_t>(m)] = State::Failed;
            }
            std::sort(members.begin(), members.end());
            plan.assemblies += static_cast<int>(part.size());
            plan.problemProducts += static_cast<int>(part.size());
            plan.problems.append({members.first(),
                                  QStringLiteral("a cycle of BOMs: %1").arg(joinCodes(members)),
                                  members});
        }
    }

    const auto byCode = [](const auto& a, const auto& b) { return a.code < b.code; };
    std::sort(plan.changes.begin(), plan.changes.end(), byCode);
    std::stable_sort(plan.problems.begin(), plan.problems.end(), byCode);
    plan.ok = true;
    return plan;
}

namespace {

struct Stop {
    QString error;
};

bool sameChange(const RecostChange& a, const RecostChange& b) {
    return a.code == b.code && a.newCost == b.newCost && a.newSalesPrice == b.newSalesPrice &&
           a.storedAverageCost == b.storedAverageCost &&
           a.storedLastPurchasePrice == b.storedLastPurchasePrice &&
           a.storedSalesPrice == b.storedSalesPrice;
}

QString failureText(StockDataComponent& store, const QString& fallback) {
    const QString failure = store.LastError();
    return failure.isEmpty() ? fallback : failure;
}

} // namespace

RecostOutcome ApplyRecost(StockDataComponent& store, const RecostSettings& settings,
                          const QStringList* chosen, const RecostPlan* preview,
                          const std::function<void(int recordsRead)>& progress) {
    RecostOutcome outcome;
    WriteGroup group(store);
    try {
        if (!group.begin())
            throw Stop{QStringLiteral("Could not start writing the costs: ") +
                       failureText(store, QStringLiteral("the store is busy"))};
        // Read again under the group: a price changed since a preview is seen here.
        outcome.plan = PlanRecost(store, settings, progress);
        const RecostPlan& plan = outcome.plan;
        if (!plan.ok)
            throw Stop{plan.error};
        QVector<RecostChange> changes;
        if (!chosen) {
            changes = plan.changes;
        } else {
            QHash<QString, const RecostChange*> now;
            for (const RecostChange& c : plan.changes)
                now.insert(c.code, &c);
            QHash<QString, const RecostChange*> before;
            if (preview) {
                for (const RecostChange& c : preview->changes)
                    before.insert(c.code, &c);
            }
            for (const QString& code : *chosen) {
                const RecostChange* current = now.value(code);
                const RecostChange* shown = before.value(code);
                if (!current || (preview && (!shown || !sameChange(*current, *shown))))
                    throw Stop{QStringLiteral("The costs of %1 changed since they were checked; "
                                              "check again")
                                   .arg(code)};
                changes.append(*current);
            }
        }
        for (const RecostChange& c : changes) {
            if (!store.FindStock(c.code))
                throw Stop{
                    failureText(store, QStringLiteral("Stock code %1 was not found").arg(c.code))};
            const QString cost = GeneralNumber(c.newCost);
            const auto put = [&](const char* field, const QString& value) {
                if (!store.PutStockField(QLatin1String(field), value))
                    throw Stop{QStringLiteral("Could not write %1 of %2: %3")
                                   .arg(QLatin1String(field), c.code,
                                        failureText(store, QStringLiteral("refused")))};
            };
            put("AVERAGE_COST_PRICE", cost);
            put("LAST_PURCHASE_PRICE", cost);
            if (c.salesPriceFromCost)
                put("SALES_PRICE", GeneralNumber(c.newSalesPrice));
            RecostLogEntry row;
            row.code = c.code;
            row.oldAverageCost = c.storedAverageCost;
            row.oldLastPurchasePrice = c.storedLastPurchasePrice;
            row.newCost = c.newCost;
            row.oldSalesPrice = c.storedSalesPrice;
            row.newSalesPrice = c.newSalesPrice;
            if (!store.AddRecostLog(row))
                throw Stop{
                    QStringLiteral("Could not record the recost of %1: %2")
                        .arg(c.code, failureText(store, QStringLiteral("this store keeps no log of "
                                                                       "recosts")))};
        }
        if (!group.commit())
            throw Stop{QStringLiteral("Could not save the costs: ") +
                       failureText(store, QStringLiteral("the store refused the commit"))};
        outcome.committed = true;
        outcome.written = static_cast<int>(changes.size());
        outcome.changes = changes;
    } catch (const Stop& stop) {
        outcome.error = stop.error;
    } catch (const std::exception& e) {
        outcome.error = QStringLiteral("The company store failed while writing the costs: ") +
                        QString::fromLocal8Bit(e.what());
    } catch (...) {
        outcome.error = QStringLiteral("The company store failed while writing the costs");
    }
    if (!outcome.committed) {
        const QString text = outcome.error.trimmed();
        outcome.error =
            text + (text.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) +
            QStringLiteral("Nothing was written.");
    }
    return outcome;
}

} // namespace replikat
