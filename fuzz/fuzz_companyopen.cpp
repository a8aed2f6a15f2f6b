// Opening a company whose database file holds arbitrary bytes: every operation answers with
// a result and a message, never a crash or a hang.
#include "stockdata/companystore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

// The scratch folder lives as long as the fuzzing process. Each input first empties it, hidden
// files included, so nothing an earlier input left there carries over into this run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir scratch;
    const QString dir = scratch.path();
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(QDir(dir).filePath(name));
    {
        // The inner scope closes the file, and so writes its bytes, before ReadCompanyInfo or
        // Connect reads it.
        QFile f(QDir(dir).filePath(QString::fromLatin1(replikat::kCompanyDatabaseFile)));
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }

    const replikat::CompanyInfo info = replikat::ReadCompanyInfo(dir);
    // A refusal must come with a message: a failed read with an empty error counts as a crash.
    if (!info.ok && info.error.isEmpty())
        std::abort();
    auto store = replikat::CreateCompanyStore();
    // An empty password under MANAGER. A refused connection must still leave a LastError text.
    if (!store->Connect(dir, QStringLiteral("MANAGER"), QString())) {
        if (store->LastError().isEmpty())
            std::abort();
        return 0;
    }
    (void)store->StockCount();
    (void)store->GetSetupField(QStringLiteral("STOCK_UNITDP"));
    store->StartStockScan(QString(), QString());
    // At most 50 records per input, so a file that claims many records costs bounded time. Each
    // code read back is looked up again, so FindStock also meets codes that came from the damaged
    // file.
    for (int i = 0; i < 50 && store->NextStock(); ++i) {
        const QString code = store->GetStockField(QStringLiteral("STOCK_CODE"));
        (void)store->GetStockField(QStringLiteral("COMPONENT_QTY_50"));
        if (store->FindStock(code))
            (void)store->GetStockField(QStringLiteral("MEMO"));
    }
    // Disconnect runs after every successful Connect, so the next input starts with the folder
    // released.
    store->Disconnect();
    return 0;
}
