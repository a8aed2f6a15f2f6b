#pragma once

#include <QByteArray>
#include <QString>

namespace replikat::test {

// True when the environment names a PostgreSQL server (PGHOST or PGPORT, as pg_virtualenv
// sets them). Tests that need a server skip without one.
bool ServerInEnvironment();

// A new, empty database on the server the environment names, dropped again with this object.
class ScratchDatabase {
public:
    explicit ScratchDatabase(const QString& purpose);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    // "postgresql:///NAME": host, port, user and password come from the environment.
    QString address() const {
        return QStringLiteral("postgresql:///") + QString::fromLatin1(name_);
    }

private:
    QByteArray name_;
    QString error_;
};

} // namespace replikat::test
