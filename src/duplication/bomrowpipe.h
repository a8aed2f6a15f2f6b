#pragma once

#include "stockdata/stockdatacomponent.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// A BomRecordReader that hands the rows a store reads to another reader on a thread of its
// own, in the order read, so that reading a company and working on what was read take turns
// on two cores instead of one. The store is used only on the caller's thread; rows are copied
// in batches (their texts into one buffer per batch), and a batch is handed over once full.
// A company small enough for one batch is handed over on the caller's thread at finish().
namespace replikat {

// Thrown when a row's packed lines cannot be read: the company is damaged. `why` is for people.
class DamagedBomRow : public std::runtime_error {
public:
    explicit DamagedBomRow(const QString& text)
        : std::runtime_error(text.toStdString()), why(text) {}
    QString why;
};

class BomRowPipe final : public BomRecordReader {
public:
    // `progress(rowsRead)` is called on the caller's thread now and then.
    explicit BomRowPipe(BomRecordReader& target, std::function<void(int)> progress = {});
    // Stops the other thread if finish() was not reached (the store failed or threw).
    ~BomRowPipe() override;
    BomRowPipe(const BomRowPipe&) = delete;
    BomRowPipe& operator=(const BomRowPipe&) = delete;

    // Copies the row; throws what the target threw, once the other thread has seen it.
    void take(const BomRecordRow& row) override;
    // Packed rows are copied as they are and unpacked on the other thread, for the target.
    bool takesPackedLines() const override { return true; }
    // Hands over what is left and waits until the target has taken every row; throws what
    // the target threw.
    void finish();
    int rowsRead() const { return rows_; }

private:
    struct Row {
        qsizetype codeAt = 0;
        qsizetype descriptionAt = 0;
        int codeBytes = 0;
        int descriptionBytes = 0;
        double lastPurchasePrice = 0;
        double averageCostPrice = 0;
        double salesPrice = 0;
        int firstLine = 0;
        int lineCount = 0;
        bool packed = false; // the lines are the packed text at `packedAt`
        int packedSlots = 0;
        qsizetype packedAt = 0;
        qsizetype packedBytes = 0;
    };
    struct Batch {
        std::vector<Row> rows;
        std::vector<BomLineView> lines; // codes viewing `text`, which never moves once filled
        std::string text;
        void clear();
    };

    void copy(const BomRecordRow& row);
    void handOver();
    void deliver(Batch& batch);
    void work();
    void stop();
    std::unique_ptr<Batch> freshBatch();

    BomRecordReader& target_;
    std::function<void(int)> progress_;
    std::unique_ptr<Batch> filling_;
    std::vector<BomLineView> unpacked_;     // where a packed row is read, for the target
    std::vector<BomLineView> unpackedHere_; // the same on this thread
    int rows_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> full_;  // to the other thread, in order
    std::atomic<int> waiting_{0};              // batches in full_, read without the lock
    std::vector<std::unique_ptr<Batch>> free_; // back from it, to be filled again
    bool closed_ = false;                      // no more batches will come
    bool stopping_ = false;                    // the caller gave up: drop what is left
    std::exception_ptr failure_;               // what the target threw
    std::thread worker_;
};

} // namespace replikat
