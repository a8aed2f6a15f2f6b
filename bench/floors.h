#pragma once

#include <QString>
#include <QVector>

struct sqlite3;
struct sqlite3_stmt;

// Floors shared by several figures: the least a hand-written program does with bare sqlite3
// for the same result as the program's own reads.
namespace replikat::bench {

// A company's database opened read-only with its statements prepared once, as the program's
// store keeps its own between calls.
class BareCompany {
public:
    explicit BareCompany(const QString& dir);
    ~BareCompany();
    BareCompany(const BareCompany&) = delete;
    BareCompany& operator=(const BareCompany&) = delete;

    bool ok() const { return product_ && part_ && record_ && scan_; }
    sqlite3* db() const { return db_; }

    // One product as the product view shows it: description, sales price, notes, and its
    // BOM lines with each component's description and last purchase price.
    struct Line {
        QString code;
        QString description;
        double qty = 0;
        double cost = 0;
        double total = 0;
    };
    struct Product {
        bool found = false;
        QString description;
        double salesPrice = 0;
        QString memo;
        QVector<Line> lines;
        double costPrice = 0;
    };
    Product readProduct(const QString& code, int slots);

    // Every field of one record as text, as FindStock and GetStockField hand them out; the
    // number of fields, 0 when there is no such record.
    int readRecord(const QString& code, QVector<QString>* values);

    // The list pass by hand, over the code, description and last purchase price of every
    // record in code order: templates (codes with the template prefix that are no copy) with
    // the highest copy number read after them, and components (codes with the component
    // prefix). Only the rows kept are decoded. False when the pass failed.
    struct Template {
        QString code;
        QString description;
        double lastCopy = 0;
    };
    struct Component {
        QString code;
        QString description;
        double price = 0;
    };
    struct Lists {
        int records = 0;
        QVector<Template> templates;
        QVector<Component> components;
    };
    bool scanLists(const QByteArray& templatePrefix, const QByteArray& componentPrefix,
                   char delimiter, Lists* lists);

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* scan_ = nullptr;
    sqlite3_stmt* product_ = nullptr; // description, price, memo, the 50 code/qty pairs
    sqlite3_stmt* part_ = nullptr;    // one component's description and price
    sqlite3_stmt* record_ = nullptr;  // every column of one record
};

} // namespace replikat::bench
