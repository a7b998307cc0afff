#include "host/qt_keychain_store.h"

#include <qt6keychain/keychain.h>

#include <QObject>
#include <QThread>

#include <future>

namespace brimwell::host {

namespace {

struct QtKeychainOutcome {
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray value;
};

KeychainStatus qtKeychainStatus(QKeychain::Error error) {
    switch (error) {
        case QKeychain::NoError:
            return KeychainStatus::success;
        case QKeychain::EntryNotFound:
            return KeychainStatus::notFound;
        default:
            return KeychainStatus::other;
    }
}

}  // namespace

struct QtKeychainStore::Worker {
    QThread thread;
    QObject context;  // lives in `thread`; jobs are started through it

    Worker() {
        thread.setObjectName(QStringLiteral("brimwell-keychain"));
        context.moveToThread(&thread);
        thread.start();
    }
    ~Worker() {
        thread.quit();
        thread.wait();
    }

    // Starts the job made by `makeJob` on the keychain thread and waits for it.
    template <typename MakeJob>
    QtKeychainOutcome run(MakeJob makeJob) {
        std::promise<QtKeychainOutcome> promise;
        auto future = promise.get_future();
        const bool queued = QMetaObject::invokeMethod(
            &context,
            [&promise, &makeJob] {
                QKeychain::Job* job = makeJob();
                job->setAutoDelete(false);
                job->setInsecureFallback(false);
                QObject::connect(
                    job, &QKeychain::Job::finished, job, [&promise](QKeychain::Job* done) {
                        QtKeychainOutcome outcome{done->error(), {}};
                        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) {
                            outcome.value = read->binaryData();
                        }
                        promise.set_value(std::move(outcome));
                        done->deleteLater();
                    });
                job->start();
            },
            Qt::QueuedConnection);
        if (!queued) {
            return {};
        }
        return future.get();
    }
};

QtKeychainStore::QtKeychainStore() : worker_(std::make_unique<Worker>()) {}

QtKeychainStore::~QtKeychainStore() = default;

KeychainRead QtKeychainStore::read(const KeychainItem& item) {
    const QtKeychainOutcome outcome = worker_->run([&item] {
        auto* job = new QKeychain::ReadPasswordJob(item.service);
        job->setKey(item.account);
        return job;
    });
    const KeychainStatus status = qtKeychainStatus(outcome.error);
    return {status, status == KeychainStatus::success ? outcome.value : QByteArray()};
}

KeychainStatus QtKeychainStore::write(const KeychainItem& item, QByteArrayView value) {
    const QByteArray bytes = value.toByteArray();
    const QtKeychainOutcome outcome = worker_->run([&item, &bytes] {
        auto* job = new QKeychain::WritePasswordJob(item.service);
        job->setKey(item.account);
        job->setBinaryData(bytes);
        return job;
    });
    return qtKeychainStatus(outcome.error) == KeychainStatus::success ? KeychainStatus::success
                                                                      : KeychainStatus::other;
}

KeychainStatus QtKeychainStore::add(const KeychainItem& item, QByteArrayView value) {
    const KeychainStatus existing = read(item).status;
    if (existing == KeychainStatus::success) {
        return KeychainStatus::duplicate;
    }
    return existing == KeychainStatus::notFound ? write(item, value) : KeychainStatus::other;
}

KeychainStatus QtKeychainStore::update(const KeychainItem& item, QByteArrayView value) {
    const KeychainStatus existing = read(item).status;
    return existing == KeychainStatus::success ? write(item, value) : existing;
}

KeychainStatus QtKeychainStore::remove(const KeychainItem& item) {
    const QtKeychainOutcome outcome = worker_->run([&item] {
        auto* job = new QKeychain::DeletePasswordJob(item.service);
        job->setKey(item.account);
        return job;
    });
    return qtKeychainStatus(outcome.error);
}

std::expected<KeychainItemAttributes, KeychainStatus> QtKeychainStore::attributes(
    const KeychainItem& item) {
    const KeychainStatus status = read(item).status;
    if (status != KeychainStatus::success) {
        return std::unexpected(status);
    }
    return KeychainItemAttributes{true, false, item.account};
}

}  // namespace brimwell::host
