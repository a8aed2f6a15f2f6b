#include "recost.h"

#include "core/copyrules.h"
#include "core/numbertext.h"
#include "core/templatecodes.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// A whole number shows as itself at any decimals; only others need the rounding.
double shown(double value, int decimals) {
    return value == std::trunc(value) && std::fabs(value) < 1e15 ? value
                                                                 : RoundToDecimals(value, decimals);
}

// A component line of an assembly: the record it names (with what the costing needs of it, so
// that costing reads the lines in order instead of looking each part up again), or where the
// code that was not (yet) found when it was read is kept.
struct Line {
    Line() : pending(-1), toAssembly(false) {}
    int target = -1;
    int pending : 31;    // at or above 0: an index into the codes not found when read
    bool toAssembly : 1; // the target has a BOM of its own
    double quantity = 0; // as shown
    double unitCost = 0; // the target's last purchase price as shown, for a part
};
static_assert(sizeof(Line) == 24, "lines are many");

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
    Catalogue(int slots, int qtyDecimals, int unitDecimals, std::function<void(int)> progress)
        : maxSlots_(slots), qtyDecimals_(qtyDecimals), unitDecimals_(unitDecimals),
          progress_(std::move(progress)) {}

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
        return line.target >= 0 ? codeText(line.target) : QString::fromUtf8(pendingCode(line));
    }

    int find(QByteArrayView wanted) const {
        const Slot* slot = lookUp(wanted, qHash(wanted));
        return slot ? slot->index : -1;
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
        // The codes' slots are fetched together first: each look-up is a miss of the cache,
        // and waiting for them one after another would cost most of the read.
        QVarLengthArray<Wanted, kMaxBomSlots> wanted;
        for (int i = 0; i < row.lineCount; ++i) {
            const BomLineView& slot = row.lines[i];
            if (slot.slot > maxSlots_)
                continue;
            const QByteArrayView code = trimSpaces(slot.code);
            if (code.isEmpty())
                continue;
            const size_t hash = qHash(code);
            if (!slots_.empty())
                __builtin_prefetch(&slots_[hash & mask_]);
            wanted.append({code, hash, slot.quantity});
        }
        for (const Wanted& w : wanted) {
            Line line;
            line.quantity = shown(w.quantity, qtyDecimals_);
            if (const Slot* found = lookUp(w.code, w.hash)) {
                line.target = found->index;
                line.toAssembly = found->assembly;
                line.unitCost = found->shownCost;
            } else {
                line.pending = static_cast<int>(pending_.size());
                pending_.push_back(
                    {static_cast<int>(text.size()), static_cast<int>(w.code.size())});
                text.append(w.code.data(), w.code.size());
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
        if (pending_.empty())
            return;
        for (Line& line : lines) {
            if (line.pending < 0)
                continue;
            const QByteArrayView code = pendingCode(line);
            if (const Slot* found = lookUp(code, qHash(code))) {
                line.target = found->index;
                line.toAssembly = found->assembly;
                line.unitCost = found->shownCost;
                line.pending = -1;
            }
        }
    }

private:
    struct Wanted {
        QByteArrayView code;
        size_t hash;
        double quantity;
    };
    struct Pending {
        int at; // in `text`
        int bytes;
    };
    QByteArrayView pendingCode(const Line& line) const {
        const Pending& p = pending_[static_cast<size_t>(line.pending)];
        return QByteArrayView(text.constData() + p.at, p.bytes);
    }

    // Stock codes to records: open addressing over the hashes, so a look-up costs one probe
    // of a flat array. A slot holds the head of its code, and what a line needs of the
    // record, so a short code is found and used without touching anything else.
    static constexpr int kHead = 13;
    struct Slot {
        quint32 hash = 0;
        qint32 index = -1;
        double shownCost = 0;
        quint16 bytes = 0;
        bool assembly = false;
        char head[kHead] = {};
    };
    static_assert(sizeof(Slot) == 32, "two slots a cache line");

    const Slot* lookUp(QByteArrayView wanted, size_t hash) const {
        if (slots_.empty())
            return nullptr;
        const auto bytes = static_cast<size_t>(wanted.size());
        for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.index < 0)
                return nullptr;
            if (slot.hash != static_cast<quint32>(hash) || slot.bytes != bytes ||
                std::memcmp(slot.head, wanted.data(), std::min<size_t>(bytes, kHead)) != 0)
                continue;
            if (bytes <= static_cast<size_t>(kHead) || code(slot.index) == wanted)
                return &slot;
        }
    }
    void insert(int index) {
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        const QByteArrayView key = code(index);
        const Record& r = records[static_cast<size_t>(index)];
        Slot slot;
        slot.hash = static_cast<quint32>(qHash(key));
        slot.index = index;
        slot.shownCost = shown(r.lastPurchasePrice, unitDecimals_);
        slot.bytes = static_cast<quint16>(key.size());
        slot.assembly = r.lineCount > 0;
        std::memcpy(slot.head, key.data(), std::min<size_t>(key.size(), kHead));
        place(slot, qHash(key));
        ++count_;
    }
    void place(const Slot& slot, size_t hash) {
        size_t at = hash & mask_;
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
                place(slot, qHash(code(slot.index)));
        }
    }

    int maxSlots_;
    int qtyDecimals_;
    int unitDecimals_;
    std::function<void(int)> progress_;
    std::vector<Pending> pending_;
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
    Catalogue cat(slots, settings.qtyDecimals, settings.unitDecimals, progress);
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
    const int unitDecimals = settings.unitDecimals;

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
            double unitCost = line.unitCost;
            if (line.toAssembly) {
                if (state[static_cast<size_t>(line.target)] != State::Costed) {
                    if (blockedBy.isEmpty())
                        blockedBy = cat.codeText(line.target);
                    continue;
                }
                unitCost = newCost[static_cast<size_t>(line.target)]; // shown already
            }
            // As a copy counts its lines: the quantity and unit cost as shown, lines of no
            // quantity left out.
            if (!(line.quantity > 0))
                continue;
            total.addLine(line.quantity, unitCost);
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
                const Line& line = cat.lines[static_cast<size_t>(r.firstLine + frame.next++)];
                if (line.target < 0 || !line.toAssembly)
                    continue;
                const int w = line.target;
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
