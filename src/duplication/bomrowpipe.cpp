/*
 * Copies the rows a store reads into reusable batches and hands each full batch to a worker
 * thread, which turns it back into rows for the target in the order read. take() fills `filling_`
 * through copy(), and handOver() queues the batch in `full_`. work() drains `full_`, delivers each
 * batch and returns it to `free_` for reuse. The worker starts only at the first full batch, so a
 * short run is delivered on the caller's thread by finish(). A failure on the worker is stored in
 * `failure_` and rethrown on the caller's next handOver() or in finish(), while stop() drops
 * whatever is still queued.
 */
#include "bomrowpipe.h"

#include <system_error>

namespace replikat {
namespace {

// A batch is handed over at this many rows or when its texts fill their room; a few batches
// may wait for the other thread before the reading waits for it.
constexpr size_t kBatchRows = 1024;
// Text room reserved for each new batch; a batch is handed over early when the next row's texts
// would not fit in what remains.
constexpr size_t kBatchBytes = size_t(1) << 20;
// The caller blocks in handOver() while this many batches are queued.
constexpr size_t kWaitingBatches = 4;
// Once this many batches are queued, packed rows are unpacked on the caller's thread instead of
// the worker's.
constexpr int kBehind = 2;
// progress_ is called at rows 1000, 2000 and so on.
constexpr int kProgressEvery = 1000;

} // namespace

void BomRowPipe::Batch::clear() {
    rows.clear();
    lines.clear();
    text.clear();
}

BomRowPipe::BomRowPipe(BomRecordReader& target, std::function<void(int)> progress)
    : target_(target), progress_(std::move(progress)) {}

BomRowPipe::~BomRowPipe() {
    stop();
}

// Reuses a batch the worker has returned to `free_`, already cleared, before allocating one.
std::unique_ptr<BomRowPipe::Batch> BomRowPipe::freshBatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!free_.empty()) {
            std::unique_ptr<Batch> batch = std::move(free_.back());
            free_.pop_back();
            return batch;
        }
    }
    auto batch = std::make_unique<Batch>();
    batch->rows.reserve(kBatchRows);
    batch->text.reserve(kBatchBytes);
    return batch;
}

void BomRowPipe::take(const BomRecordRow& row) {
    // The condition reads `waiting_` without the lock, so the choice of thread is only a hint;
    // either path gives the target the same lines.
    if (!filling_)
        filling_ = freshBatch();
    // Packed lines are read on the other thread, unless it is behind: then this thread reads
    // them rather than wait, so that the work falls to whichever thread has time for it.
    if (row.packed && waiting_.load(std::memory_order_relaxed) >= kBehind) {
        QString why;
        if (!UnpackBomRecordLines(row, &unpackedHere_, &why))
            throw DamagedBomRow(why);
        // Passes a copy whose lines view `unpackedHere_`; copy() copies their codes into the batch
        // before `unpackedHere_` is reused.
        BomRecordRow lines = row;
        lines.packed = false;
        lines.packedLines = QByteArrayView();
        lines.lineCount = static_cast<int>(unpackedHere_.size());
        lines.lines = unpackedHere_.data();
        copy(lines);
        return;
    }
    copy(row);
}

void BomRowPipe::copy(const BomRecordRow& row) {
    // Counts every text the row will append, so the room check below covers the whole row and the
    // text buffer never reallocates under the line views.
    size_t bytes = static_cast<size_t>(row.code.size() + row.description.size());
    if (row.packed)
        bytes += static_cast<size_t>(row.packedLines.size());
    for (int i = 0; i < row.lineCount; ++i)
        bytes += static_cast<size_t>(row.lines[i].code.size());
    if (filling_->rows.size() >= kBatchRows ||
        filling_->text.capacity() - filling_->text.size() < bytes) {
        // A batch that is still empty is kept, so a single row larger than the room only grows it.
        // For example, a 2 MiB row on a fresh 1 MiB batch reserves 2 MiB.
        if (!filling_->rows.empty())
            handOver();
        // Nothing views the texts of an empty batch yet, so they may move.
        if (filling_->text.capacity() < bytes)
            filling_->text.reserve(bytes);
    }
    Batch& batch = *filling_;
    std::string& text = batch.text; // within its room: the views below stay valid
    const auto append = [&text](QByteArrayView piece) {
        const qsizetype at = static_cast<qsizetype>(text.size());
        text.append(piece.data(), static_cast<size_t>(piece.size()));
        return at;
    };
    // Code, description and packed text are stored as offsets; deliver() rebuilds the views from
    // the buffer.
    Row& r = batch.rows.emplace_back();
    r.codeAt = append(QByteArrayView(row.code.data(), row.code.size()));
    r.codeBytes = static_cast<int>(row.code.size());
    r.descriptionAt = append(QByteArrayView(row.description.data(), row.description.size()));
    r.descriptionBytes = static_cast<int>(row.description.size());
    r.lastPurchasePrice = row.lastPurchasePrice;
    r.averageCostPrice = row.averageCostPrice;
    r.salesPrice = row.salesPrice;
    r.firstLine = static_cast<int>(batch.lines.size());
    r.lineCount = row.lineCount;
    if (row.packed) {
        r.packed = true;
        r.packedSlots = row.packedSlots;
        r.packedAt = append(row.packedLines);
        r.packedBytes = row.packedLines.size();
    }
    for (int i = 0; i < row.lineCount; ++i) {
        const BomLineView& from = row.lines[i];
        BomLineView& line = batch.lines.emplace_back();
        line.slot = from.slot;
        line.quantity = from.quantity;
        // Line codes are stored as pointers into `text`, which stays valid because every append
        // fits within the reserved room.
        line.code = QUtf8StringView(text.data() +
                                        append(QByteArrayView(from.code.data(), from.code.size())),
                                    from.code.size());
    }
    ++rows_;
    if (progress_ && rows_ % kProgressEvery == 0)
        progress_(rows_);
}

void BomRowPipe::handOver() {
    // The worker is started on the first handover, not in the constructor.
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            // No thread to be had: the rows are taken here, as they come.
            deliver(*filling_);
            filling_->clear();
            return;
        }
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits for room or for a worker failure, so a failed worker never leaves the caller
        // blocked.
        changed_.wait(lock, [this] { return failure_ || full_.size() < kWaitingBatches; });
        if (failure_)
            std::rethrow_exception(failure_);
        full_.push_back(std::move(filling_));
        // Republished under the lock, for take() to read without it.
        waiting_.store(static_cast<int>(full_.size()), std::memory_order_relaxed);
    }
    changed_.notify_all();
    filling_ = freshBatch();
}

void BomRowPipe::deliver(Batch& batch) {
    for (const Row& r : batch.rows) {
        BomRecordRow row;
        row.code = QUtf8StringView(batch.text.data() + r.codeAt, r.codeBytes);
        row.description = QUtf8StringView(batch.text.data() + r.descriptionAt, r.descriptionBytes);
        row.lastPurchasePrice = r.lastPurchasePrice;
        row.averageCostPrice = r.averageCostPrice;
        row.salesPrice = r.salesPrice;
        row.lineCount = r.lineCount;
        row.lines = r.lineCount > 0 ? batch.lines.data() + r.firstLine : nullptr;
        if (r.packed) {
            row.packed = true;
            row.packedLines = QByteArrayView(batch.text.data() + r.packedAt, r.packedBytes);
            row.packedSlots = r.packedSlots;
            if (!target_.takesPackedLines()) {
                QString why;
                if (!UnpackBomRecordLines(row, &unpacked_, &why))
                    throw DamagedBomRow(why);
                row.packed = false;
                row.lineCount = static_cast<int>(unpacked_.size());
                row.lines = unpacked_.data();
            }
        }
        target_.take(row);
    }
}

void BomRowPipe::work() {
    for (;;) {
        std::unique_ptr<Batch> batch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // closed_ alone does not end the loop while batches remain queued, so finish() still
            // gets every row delivered; stopping_ ends it at once.
            changed_.wait(lock, [this] { return stopping_ || closed_ || !full_.empty(); });
            if (stopping_ || full_.empty())
                return;
            batch = std::move(full_.front());
            full_.pop_front();
            waiting_.store(static_cast<int>(full_.size()), std::memory_order_relaxed);
        }
        // Wakes a caller blocked in handOver(), since the queue has just shrunk.
        changed_.notify_all(); // room for the reading again
        try {
            deliver(*batch);
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                failure_ = std::current_exception();
            }
            changed_.notify_all();
            return;
        }
        batch->clear();
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(batch));
    }
}

// Delivers the last partial batch on the caller's thread when no worker exists, which covers a run
// of at most one batch. Otherwise it queues the batch, closes the queue, joins the worker and
// rethrows any failure.
void BomRowPipe::finish() {
    if (filling_ && !filling_->rows.empty()) {
        if (worker_.joinable())
            handOver();
        else
            deliver(*filling_); // one batch, or no thread: taken here
        filling_.reset();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
    // Read after join(), so no lock is needed.
    if (failure_)
        std::rethrow_exception(failure_);
}

// Queued batches are dropped undelivered. Called from the destructor so the worker never outlives
// the object it uses.
void BomRowPipe::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        closed_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

} // namespace replikat
