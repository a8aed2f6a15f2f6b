/*
 * Reads, writes and deletes secrets in the system credential store through QtKeychain, turning
 * each asynchronous job into a blocking call bounded by timeoutMs_. Each method builds a job,
 * hands it to runJob, and takes the result in a callback that runs only if the job finishes within
 * the wait.
 */
#include "keychainsecretstore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace replikat {
namespace {

// Runs one job and waits for it, at most timeoutMs. A job that outlives the wait finishes
// (and deletes itself) later; the shared state keeps its answer from landing anywhere.
template <typename Job, typename OnDone> bool runJob(Job* job, int timeoutMs, OnDone onDone) {
    // Without an application object there is no event loop to wait in, so the job is discarded and
    // the call fails.
    if (!QCoreApplication::instance()) {
        delete job;
        return false;
    }
    auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&, done](QKeychain::Job* j) {
        *done = true;
        onDone(static_cast<Job*>(j));
        loop.quit();
    });
    // The timer's context is the loop, so on timeout it only ends the wait, leaving `done` false.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A job may finish inside start(); then the loop is not entered at all.
    if (!*done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return *done;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs)
    : service_(std::move(service)), timeoutMs_(timeoutMs) {}

QString KeychainSecretStore::readSecret(const QString& key) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    QString secret;
    // On an error or a timeout `secret` stays empty, which callers read as "nothing stored".
    runJob(job, timeoutMs_, [&secret](QKeychain::ReadPasswordJob* j) {
        if (j->error() == QKeychain::NoError)
            secret = j->textData();
    });
    return secret;
}

bool KeychainSecretStore::writeSecret(const QString& key, const QString& value) {
    QKeychain::Job* job = nullptr;
    // An empty value deletes the entry instead of storing an empty secret.
    if (value.isEmpty()) {
        auto* del = new QKeychain::DeletePasswordJob(service_);
        del->setKey(key);
        job = del;
    } else {
        auto* write = new QKeychain::WritePasswordJob(service_);
        write->setKey(key);
        write->setTextData(value);
        job = write;
    }
    job->setInsecureFallback(false);
    bool ok = false;
    runJob(job, timeoutMs_, [&ok, &value](QKeychain::Job* j) {
        // For a delete, an entry that was never there counts as success, so clearing an absent
        // password returns true.
        ok = j->error() == QKeychain::NoError ||
             (value.isEmpty() && j->error() == QKeychain::EntryNotFound);
    });
    return ok;
}

} // namespace replikat
