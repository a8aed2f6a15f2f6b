// The program's one way to a company: a folder goes to the embedded store, a server address
// to the PostgreSQL store. The windows never learn which.
#include "companystore.h"
#include "datapath.h"

#include "postgres/pgcompanystore.h"
#include "sqlite/sqlitestore.h"

namespace replikat {
namespace {

// A client library may repeat the address it was given in its messages; the password added
// for the connection must not reach a message box.
QString WithoutPassword(QString message, const QString& connectionAddress,
                        const QString& shownAddress) {
    if (connectionAddress != shownAddress)
        message.replace(connectionAddress, shownAddress);
    const int at = connectionAddress.indexOf(QLatin1String("password="));
    if (at >= 0) {
        QString secret = connectionAddress.mid(at + 9);
        secret = secret.left(secret.indexOf(QLatin1Char('&')));
        if (!secret.isEmpty()) {
            message.replace(secret, QStringLiteral("********"));
            const QString decoded =
                QString::fromUtf8(QByteArray::fromPercentEncoding(secret.toUtf8()));
            if (decoded.size() >= 4)
                message.replace(decoded, QStringLiteral("********"));
        }
    }
    return message;
}

class RoutingCompanyStore final : public StockDataComponent {
public:
    QString LastError() const override {
        if (!ownError_.isEmpty())
            return ownError_;
        return WithoutPassword(inner_->LastError(), connectionAddress_, shownAddress_);
    }

    StoreErrorKind LastErrorKind() const override {
        return ownError_.isEmpty() ? inner_->LastErrorKind() : StoreErrorKind::Refused;
    }

    bool Connect(const QString& dataPath, const QString& userName,
                 const QString& password) override {
        ownError_.clear();
        const DataPath parsed = LooksLikeAddress(dataPath) ? ParseDataPath(dataPath) : DataPath();
        if (LooksLikeAddress(dataPath) && !parsed.ok()) {
            inner_->Disconnect(); // a failed Connect leaves no session, as in both stores
            ownError_ = parsed.error;
            return false;
        }
        if (parsed.isServer() != onServer_) {
            inner_ = parsed.isServer() ? CreatePostgresStore() : sqlite::CreateStore();
            onServer_ = parsed.isServer();
        }
        if (!onServer_) {
            connectionAddress_.clear();
            shownAddress_.clear();
            return inner_->Connect(dataPath, userName, password);
        }
        connectionAddress_ = ConnectionAddress(parsed);
        shownAddress_ = parsed.path;
        return inner_->Connect(connectionAddress_, userName, password);
    }

    QString StockCount() override { return routed().StockCount(); }
    bool Disconnect() override { return routed().Disconnect(); }
    bool StartStockScan(const QString& fromCode, const QString& toCode) override {
        return routed().StartStockScan(fromCode, toCode);
    }
    bool NextStock() override { return routed().NextStock(); }
    bool FindStock(const QString& code) override { return routed().FindStock(code); }
    QString GetStockField(const QString& name) override { return routed().GetStockField(name); }
    bool AddStock(const QString& code, const QString& description) override {
        return routed().AddStock(code, description);
    }
    bool PutStockField(const QString& name, const QString& value) override {
        return routed().PutStockField(name, value);
    }
    QString GetSetupField(const QString& name) override { return routed().GetSetupField(name); }
    bool ReadStockList(StockListReader& reader, int max) override {
        return routed().ReadStockList(reader, max);
    }
    bool BeginWrites() override { return routed().BeginWrites(); }
    bool CommitWrites() override { return routed().CommitWrites(); }
    void AbandonWrites() override { inner_->AbandonWrites(); } // keeps LastError as it was
    bool AddCopyLog(const CopyLogEntry& entry) override { return routed().AddCopyLog(entry); }
    bool ReadBomRecords(BomRecordReader& reader, int slots) override {
        return routed().ReadBomRecords(reader, slots);
    }
    bool AddRecostLog(const RecostLogEntry& entry) override { return routed().AddRecostLog(entry); }
    bool ReadCopyLog(const QDateTime& since, QVector<CopyLogEntry>* entries) override {
        return routed().ReadCopyLog(since, entries);
    }

private:
    StockDataComponent& routed() {
        ownError_.clear();
        return *inner_;
    }

    std::unique_ptr<StockDataComponent> inner_ = sqlite::CreateStore();
    bool onServer_ = false;
    QString ownError_;          // a data path refused before any store saw it
    QString connectionAddress_; // what the server store was given, password included
    QString shownAddress_;      // the same without the password
};

} // namespace

CompanyInfo ReadCompanyInfo(const QString& dataPath) {
    if (!LooksLikeAddress(dataPath))
        return sqlite::ReadCompanyInfo(dataPath);
    const DataPath parsed = ParseDataPath(dataPath);
    if (!parsed.ok()) {
        CompanyInfo info;
        info.error = parsed.error;
        return info;
    }
    const QString address = ConnectionAddress(parsed);
    CompanyInfo info = ReadPostgresCompanyInfo(address);
    info.error = WithoutPassword(info.error, address, parsed.path);
    return info;
}

CompanyInfo ReadSqliteCompanyInfo(const QString& dataPath) {
    return sqlite::ReadCompanyInfo(dataPath);
}

bool IsCompanyFolder(const QString& dataPath) {
    return sqlite::IsCompanyFolder(dataPath);
}

bool IsCompanyReadOnly(const QString& dataPath) {
    return sqlite::IsCompanyReadOnly(dataPath);
}

std::unique_ptr<StockDataComponent> CreateCompanyStore() {
    return std::make_unique<RoutingCompanyStore>();
}

std::unique_ptr<StockDataComponent> CreateSqliteCompanyStore() {
    return sqlite::CreateStore();
}

} // namespace replikat
