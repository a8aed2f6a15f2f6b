#pragma once

#include "stockdata/stockdatacomponent.h"

#include <QObject>
#include <QString>

#include <memory>

namespace replikat::test {

// What every StockDataComponent must do, written once. A backend subclasses this and
// supplies the two hooks; the SQLite company store is one such subclass.
//
// The fixture company holds, in code order: AB, ABC (template: BOM in slots 1, 3 and 4, slot 4
// a code that does not exist, discount table A levels 1 and 2, a two-line memo), ABC-002,
// ABC-007, PART1, PART2. Users MANAGER (password "secret") and CLERK ("other").
// STOCK_QTYDP 2, STOCK_UNITDP 3.
class StockDataContract : public QObject {
    Q_OBJECT
protected:
    virtual std::unique_ptr<StockDataComponent> createComponent() = 0;
    // A fresh fixture company for one test; returns its data path.
    virtual QString makeFixtureCompany() = 0;
    // A data path that does not exist.
    virtual QString missingCompanyPath() = 0;

    std::unique_ptr<StockDataComponent>
    connected(const QString& path, const QString& user = QStringLiteral("MANAGER"),
              const QString& password = QStringLiteral("secret"));

private Q_SLOTS:
    void listPassDeliversRecordsInCodeOrder();
    void scanOfARange();
    void listBatchesMatchTheRecordPass_data();
    void listBatchesMatchTheRecordPass();
    void listBatchPriceFormatsAsItsText_data();
    void listBatchPriceFormatsAsItsText();
    void listBatchNeedsAScan();
    void listBatchReadsTextsOfEveryKind_data();
    void listBatchReadsTextsOfEveryKind();
    void listBatchSurvivesAThrowingReader();
    void productViewCallOrder();
    void emptyComponentSlotReadsEmptyCodeAndZero();
    void duplicationCallOrderStoresEveryWrite();
    void newRecordStartsEmpty();
    void putRejectsBadValues_data();
    void putRejectsBadValues();
    void putAcceptsLimits_data();
    void putAcceptsLimits();
    void numbersComeBackInGeneralFormat_data();
    void numbersComeBackInGeneralFormat();
    void addStockRefuses_data();
    void addStockRefuses();
    void addStockTakesThirtyCharacters();
    void sameUserHoldsOneSession();
    void disconnectReleasesTheUser();
    void userNameIsCaseInsensitive();
    void loginRefusals_data();
    void loginRefusals();
    void missingFolderIsRefused();
    void setupFields();
    void callsWithoutSessionFail();
    void findStockMissIsReported();
    void scanSurvivesFindAndWritesInBetween();
    void writeGroupEnds_data();
    void writeGroupEnds();
    void refusedWriteInGroupKeepsTheReason();
    void writeGroupsDoNotNest();
    void writeGroupNeedsASession();
    void copyLogKeepsRowsInOrder();
    void copyLogFollowsTheWriteGroup_data();
    void copyLogFollowsTheWriteGroup();
    void copyLogNeedsASession();
    void bomLinesFollowTheSlots_data();
    void bomLinesFollowTheSlots();
};

} // namespace replikat::test
