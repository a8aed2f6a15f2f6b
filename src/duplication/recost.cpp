#include "recost.h"

#include "bomrowpipe.h"

#include "core/copyrules.h"
#include "core/numbertext.h"
#include "core/templatecodes.h"

#include <QHash>
#include <QHashSeed>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace replikat {
namespace {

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
Q_ALWAYS_INLINE double shown(double value, int decimals) {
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
    qsizetype descriptionAt = 0; // assemblies only
    int codeBytes = 0;
    int descriptionBytes = 0;
    double lastPurchasePrice = 0;
    double averageCost = 0;
    double salesPrice = 0;
    double costAtRead = 0; // the BOM total, when every line named a part read before it
    int firstLine = 0;
    int lineCount = 0; // filled slots; above 0 makes it an assembly
    // Lines kept for the walk below: none when the cost was known as the record was read.
    bool costedAtRead() const { return lineCount > 0 && keptLines == 0; }
    int keptLines = 0;
};

// Room for a table probed at random all over: from 2 MiB on, aligned to and (on Linux) asked
// for in huge pages, so that its probes do not miss the TLB on top of the cache.
template <typename T> struct HugePageAllocator {
    using value_type = T;
    static constexpr size_t kHuge = size_t(2) << 20;
    HugePageAllocator() = default;
    template <typename U> explicit HugePageAllocator(const HugePageAllocator<U>&) {}
    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < kHuge)
            return static_cast<T*>(::operator new(bytes));
        void* room = std::aligned_alloc(kHuge, (bytes + kHuge - 1) / kHuge * kHuge);
        if (!room)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        madvise(room, bytes, MADV_HUGEPAGE); // a hint: without it the table only runs slower
#endif
        return static_cast<T*>(room);
    }
    void deallocate(T* room, size_t n) {
        if (n * sizeof(T) < kHuge)
            ::operator delete(room);
        else
            std::free(room);
    }
    template <typename U> bool operator==(const HugePageAllocator<U>&) const {
        return true;
    }
    template <typename U> bool operator!=(const HugePageAllocator<U>&) const {
        return false;
    }
};

// A stock code as the catalogue's table compares it: up to 16 bytes held whole in two words
// (with its length, that is the code), longer ones by their first and last 8 bytes and a hash
// of all of them. Codes are compared and hashed without a call or a loop for the usual sizes.
struct CodeKey {
    quint64 head = 0;
    quint64 tail = 0;
    size_t hash = 0;
    quint32 bytes = 0;
};

Q_ALWAYS_INLINE quint64 load8(const char* at) {
    quint64 v;
    std::memcpy(&v, at, 8);
    return v;
}

Q_ALWAYS_INLINE quint64 load4(const char* at) {
    quint32 v;
    std::memcpy(&v, at, 4);
    return v;
}

Q_ALWAYS_INLINE quint64 mix(quint64 v) {
    v ^= v >> 32;
    v *= 0xd6e8feb86659fd93ULL;
    v ^= v >> 32;
    return v;
}

// Inline: a key handed back through memory stalls the load that reads it.
// `seed` is the process's, as for Qt's own hashes, so no company file can be made to collide.
Q_ALWAYS_INLINE CodeKey keyOf(QByteArrayView code, quint64 seed) {
    const char* p = code.data();
    const auto n = static_cast<size_t>(code.size());
    CodeKey key;
    key.bytes = static_cast<quint32>(n);
    if (n >= 8) {
        key.head = load8(p);
        key.tail = load8(p + n - 8);
    } else if (n >= 4) {
        key.head = load4(p);
        key.tail = load4(p + n - 4);
    } else if (n > 0) {
        const auto at = [p](size_t k) { return static_cast<quint64>(static_cast<uchar>(p[k])); };
        key.head = at(0) | at(n / 2) << 8 | at(n - 1) << 16;
    }
    quint64 h = mix((key.head ^ seed) * 0x9e3779b97f4a7c15ULL + key.tail) ^ n;
    for (size_t at = 8; at + 8 < n; at += 8) // the middle of a long code
        h = mix((h ^ load8(p + at)) * 0x9e3779b97f4a7c15ULL);
    key.hash = static_cast<size_t>(mix(h));
    return key;
}

// Every record with what a recost needs. Components are found as they are read when their
// code came earlier (the usual case: codes arrive in order); the rest at the end.
class Catalogue final : public BomRecordReader {
public:
    Catalogue(int slots, int qtyDecimals, int unitDecimals)
        : maxSlots_(slots), qtyDecimals_(qtyDecimals), unitDecimals_(unitDecimals) {}

    std::vector<Record> records;
    std::vector<Line> lines;
    std::string text;

    QByteArrayView code(int i) const {
        const Record& r = records[static_cast<size_t>(i)];
        return QByteArrayView(text.data() + r.codeAt, r.codeBytes);
    }
    QString codeText(int i) const { return QString::fromUtf8(code(i)); }
    QString description(int i) const {
        const Record& r = records[static_cast<size_t>(i)];
        return QString::fromUtf8(text.data() + r.descriptionAt, r.descriptionBytes);
    }
    QString lineCode(const Line& line) const {
        return line.target >= 0 ? codeText(line.target) : QString::fromUtf8(pendingCode(line));
    }

    int find(QByteArrayView wanted) const {
        const Slot* slot = lookUp(wanted, keyOf(wanted, seed_));
        return slot ? slot->index : -1;
    }
    int find(const QString& wanted) const { return find(QByteArrayView(wanted.toUtf8())); }

    void take(const BomRecordRow& row) override {
        // Where this record's own slot will go is fetched while its lines are read.
        const CodeKey own = keyOf(row.code, seed_);
        if (!slots_.empty())
            __builtin_prefetch(&slots_[own.hash & mask_], 1);
        // Records and lines are filled where they stay: one built aside and copied in would
        // stall on every record.
        const int index = static_cast<int>(records.size());
        Record& r = records.emplace_back();
        r.codeAt = static_cast<qsizetype>(text.size());
        r.codeBytes = static_cast<int>(row.code.size());
        text.append(row.code.data(), static_cast<size_t>(row.code.size()));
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
            Wanted& w = wanted.emplace_back();
            w.code = code;
            w.quantity = slot.quantity;
            // Field by field: a key stored in parts and read back whole stalls on every line.
            const CodeKey key = keyOf(code, seed_);
            w.key.head = key.head;
            w.key.tail = key.tail;
            w.key.hash = key.hash;
            w.key.bytes = key.bytes;
            if (!slots_.empty())
                __builtin_prefetch(&slots_[key.hash & mask_]);
        }
        // Most assemblies name only parts read before them (codes arrive in order): their cost
        // is known now, and their lines need not be kept for the walk through sub-assemblies.
        QVarLengthArray<const Slot*, kMaxBomSlots> found;
        bool onlyParts = true;
        for (const Wanted& w : wanted) {
            const Slot* slot = lookUp(w.code, w.key);
            found.append(slot);
            onlyParts = onlyParts && slot && !slot->assembly;
        }
        r.lineCount = static_cast<int>(wanted.size());
        if (onlyParts) {
            BomTotal total(unitDecimals_);
            for (qsizetype i = 0; i < wanted.size(); ++i) {
                const double quantity = shown(wanted[i].quantity, qtyDecimals_);
                if (quantity > 0) // as a copy counts its lines: none of no quantity
                    total.addLine(quantity, found[i]->shownCost);
            }
            r.costAtRead = total.value();
        } else {
            for (qsizetype i = 0; i < wanted.size(); ++i) {
                const Wanted& w = wanted[i];
                Line& line = lines.emplace_back();
                line.quantity = shown(w.quantity, qtyDecimals_);
                if (const Slot* slot = found[i]) {
                    line.target = slot->index;
                    line.toAssembly = slot->assembly;
                    line.unitCost = slot->shownCost;
                } else {
                    line.pending = static_cast<int>(pending_.size());
                    pending_.push_back(
                        {static_cast<qsizetype>(text.size()), static_cast<int>(w.code.size())});
                    text.append(w.code.data(), static_cast<size_t>(w.code.size()));
                }
            }
            r.keptLines = r.lineCount;
        }
        if (r.lineCount > 0) {
            r.descriptionAt = static_cast<qsizetype>(text.size());
            r.descriptionBytes = static_cast<int>(row.description.size());
            text.append(row.description.data(), static_cast<size_t>(row.description.size()));
        }
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        else
            insert(index, own);
    }

    void resolvePending() {
        if (pending_.empty())
            return;
        for (Line& line : lines) {
            if (line.pending < 0)
                continue;
            const QByteArrayView code = pendingCode(line);
            if (const Slot* found = lookUp(code, keyOf(code, seed_))) {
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
        CodeKey key;
        double quantity;
    };
    struct Pending {
        qsizetype at; // in `text`
        int bytes;
    };
    QByteArrayView pendingCode(const Line& line) const {
        const Pending& p = pending_[static_cast<size_t>(line.pending)];
        return QByteArrayView(text.data() + p.at, p.bytes);
    }

    // Stock codes to records: open addressing over the hashes, so a look-up costs one probe
    // of a flat array. A slot holds the code's key and what a line needs of the record, so a
    // code of up to 16 bytes is found and used without touching anything else.
    struct Slot {
        quint64 head = 0;
        quint64 tail = 0;
        double shownCost = 0;
        qint32 index = -1;
        quint16 bytes = 0;
        bool assembly = false;
    };
    static_assert(sizeof(Slot) == 32, "two slots a cache line");
    // The length as a slot holds it; longer codes than that are compared whole anyway.
    static quint16 shortBytes(const CodeKey& key) {
        return static_cast<quint16>(std::min<quint32>(key.bytes, 0xFFFF));
    }

    const Slot* lookUp(QByteArrayView wanted, const CodeKey& key) const {
        if (slots_.empty())
            return nullptr;
        for (size_t at = key.hash & mask_;; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.index < 0)
                return nullptr;
            if (slot.head != key.head || slot.tail != key.tail || slot.bytes != shortBytes(key))
                continue;
            if (key.bytes <= 16 || code(slot.index) == wanted)
                return &slot;
        }
    }
    void insert(int index, const CodeKey& key) {
        const Record& r = records[static_cast<size_t>(index)];
        Slot slot;
        slot.head = key.head;
        slot.tail = key.tail;
        slot.index = index;
        slot.shownCost = shown(r.lastPurchasePrice, unitDecimals_);
        slot.bytes = shortBytes(key);
        slot.assembly = r.lineCount > 0;
        place(slot, key.hash);
        ++count_;
    }
    void place(const Slot& slot, size_t hash) {
        size_t at = hash & mask_;
        while (slots_[at].index >= 0)
            at = (at + 1) & mask_;
        slots_[at] = slot;
    }
    // Twice the room, filled again from the records in their order (their codes lie in order
    // in `text`), the newest record with them.
    void grow() {
        slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, Slot());
        mask_ = slots_.size() - 1;
        count_ = 0;
        for (size_t i = 0; i < records.size(); ++i)
            insert(static_cast<int>(i), keyOf(code(static_cast<int>(i)), seed_));
    }

    const quint64 seed_ = static_cast<quint64>(QHashSeed::globalSeed()) | 1;
    int maxSlots_;
    int qtyDecimals_;
    int unitDecimals_;
    std::vector<Pending> pending_;
    std::vector<Slot, HugePageAllocator<Slot>> slots_;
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
    Catalogue cat(slots, settings.qtyDecimals, settings.unitDecimals);
    try {
        // The store reads on this thread while the catalogue takes the rows on another.
        BomRowPipe pipe(cat, progress);
        if (!store.ReadBomRecords(pipe, slots)) {
            plan.error = store.LastError().isEmpty()
                             ? QStringLiteral("The stock records could not be read")
                             : store.LastError();
            return plan;
        }
        pipe.finish();
    } catch (const DamagedBomRow& damaged) {
        plan.error = damaged.why;
        return plan;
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

    // The changes found, as their records' places: texts are made once they are in order.
    struct Costed {
        int index;
        bool salesPriceFromCost;
        double newCost;
        double newSalesPrice;
    };
    std::vector<Costed> changed;
    const auto cost = [&](int v) {
        const Record& r = records[static_cast<size_t>(v)];
        ++plan.assemblies;
        QStringList unknown;
        QString blockedBy;
        BomTotal total(unitDecimals);
        for (int k = 0; k < r.keptLines; ++k) {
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
        Costed c;
        c.index = v;
        c.newCost = r.costedAtRead() ? r.costAtRead : total.value();
        newCost[static_cast<size_t>(v)] = c.newCost;
        c.newSalesPrice = r.salesPrice;
        c.salesPriceFromCost =
            SalesPriceFromCost(c.newCost, settings.multiplier, unitDecimals, &c.newSalesPrice);
        if (!sameNumber(c.newCost, r.averageCost) || !sameNumber(c.newCost, r.lastPurchasePrice) ||
            !sameNumber(c.newSalesPrice, r.salesPrice))
            changed.push_back(c);
    };

    const auto hasSelfLine = [&](int v) {
        const Record& r = records[static_cast<size_t>(v)];
        for (int k = 0; k < r.keptLines; ++k) {
            if (cat.lines[static_cast<size_t>(r.firstLine + k)].target == v)
                return true;
        }
        return false;
    };

    std::vector<int> part;
    for (const int seed : seeds) {
        if (order[static_cast<size_t>(seed)] >= 0)
            continue;
        if (records[static_cast<size_t>(seed)].costedAtRead()) { // no walk below it
            order[static_cast<size_t>(seed)] = counter++;
            cost(seed);
            continue;
        }
        order[static_cast<size_t>(seed)] = low[static_cast<size_t>(seed)] = counter++;
        stack.push_back(seed);
        onStack[static_cast<size_t>(seed)] = 1;
        calls.push_back({seed, 0});
        while (!calls.empty()) {
            Frame& frame = calls.back();
            const int v = frame.node;
            const Record& r = records[static_cast<size_t>(v)];
            if (frame.next < r.keptLines) {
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
            part.clear();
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

    // Records come in stock-code order, so in their order the changes usually need no sorting
    // by text: it is only checked. (A server's collation may order codes otherwise.)
    std::sort(changed.begin(), changed.end(),
              [](const Costed& a, const Costed& b) { return a.index < b.index; });
    plan.changes.resize(static_cast<qsizetype>(changed.size()));
    RecostChange* const out = plan.changes.data(); // detached: the threads below write apart
    const auto describe = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const Costed& c = changed[i];
            const Record& r = records[static_cast<size_t>(c.index)];
            RecostChange& change = out[i];
            change.code = cat.codeText(c.index);
            change.description = cat.description(c.index);
            change.storedAverageCost = r.averageCost;
            change.storedLastPurchasePrice = r.lastPurchasePrice;
            change.newCost = c.newCost;
            change.storedSalesPrice = r.salesPrice;
            change.newSalesPrice = c.newSalesPrice;
            change.salesPriceFromCost = c.salesPriceFromCost;
        }
    };
    // Many changes are given their texts by two threads, each half of them.
    const size_t half = changed.size() > 8192 ? changed.size() / 2 : 0;
    std::thread other;
    std::exception_ptr otherFailed;
    struct Joined {
        std::thread& thread;
        ~Joined() {
            if (thread.joinable())
                thread.join();
        }
    } joined{other}; // also when this thread's half throws
    if (half > 0) {
        try {
            other = std::thread([&] {
                try {
                    describe(0, half);
                } catch (...) {
                    otherFailed = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            describe(0, half);
        }
    }
    describe(half, changed.size());
    if (other.joinable())
        other.join();
    if (otherFailed)
        std::rethrow_exception(otherFailed);
    const auto byCode = [](const auto& a, const auto& b) { return a.code < b.code; };
    if (!std::is_sorted(plan.changes.begin(), plan.changes.end(), byCode))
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
