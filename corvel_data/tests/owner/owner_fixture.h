#pragma once

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/owner/database_owner_failure.h"
#include "corvel_data/owner/desktop_database_owner.h"
#include "corvel_data/recovery/recovery_file_failure.h"
#include "corvel_data/tests/owner/transaction_section_store.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace corvel::data::testing {

// The code a finished future failed with, or "ok".
template <class T>
QString failureOf(QFuture<T> future) {
    try {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>) {
            (void)future.result();
        }
        return QStringLiteral("ok");
    } catch (const DatabaseOwnerFailure& failure) {
        return failure.code();
    } catch (const sync::SyncFailure& failure) {
        return failure.code;
    } catch (const RecoveryFileFailure& failure) {
        return failure.toString();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    }
}

// Every entry below a directory (links not followed) with its kind and, for files, the hash
// of its bytes: two equal snapshots mean nothing in the tree changed.
inline QMap<QString, QString> treeSnapshot(const QString& root) {
    QMap<QString, QString> entries;
    const std::function<void(const QString&)> walk = [&](const QString& directory) {
        const QStringList names = QDir(directory).entryList(QDir::AllEntries | QDir::Hidden |
                                                            QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            const QString path = directory + u'/' + name;
            struct stat status {};
            ::lstat(QFile::encodeName(path).constData(), &status);
            const QString relative = path.mid(root.size() + 1);
            if (S_ISLNK(status.st_mode)) {
                entries.insert(relative, QStringLiteral("link ") + QFile::symLinkTarget(path));
            } else if (S_ISDIR(status.st_mode)) {
                entries.insert(relative, QStringLiteral("directory"));
                walk(path);
            } else {
                QFile file(path);
                (void)file.open(QIODevice::ReadOnly);
                entries.insert(relative, base::Sha256::hexDigest(file.readAll()));
            }
        }
    };
    walk(root);
    return entries;
}

// A real workspace directory in a temporary folder and owners opened on it.
class OwnerTest : public ::testing::Test {
protected:
    QString root() const { return temporary_.path(); }
    QString workspace() const { return root() + QStringLiteral("/workspace"); }
    QString database() const { return workspace() + QStringLiteral("/brimwell.sqlite3"); }

    DatabaseSyncBinding binding() const { return DatabaseSyncBinding{attacher}; }

    QFuture<DesktopDatabaseOwner::Pointer> openOwner(DatabaseOwnerOpenOptions options = {},
                                                     std::optional<QString> directory = {}) {
        return DesktopDatabaseOwner::open(directory.value_or(workspace()),
                                          std::make_shared<domain::DomainIdGenerator>(), binding(),
                                          std::move(options));
    }

    DesktopDatabaseOwner::Pointer openReady(DatabaseOwnerOpenOptions options = {}) {
        auto opened = openOwner(std::move(options));
        const QString outcome = failureOf(opened);
        EXPECT_EQ(outcome, QStringLiteral("ok"));
        return outcome == QStringLiteral("ok") ? opened.result() : nullptr;
    }

    // A fresh workspace, created and closed again.
    void createWorkspace() {
        DatabaseOwnerOpenOptions options;
        options.createIfMissing = true;
        auto owner = openReady(options);
        ASSERT_TRUE(owner);
        ASSERT_EQ(failureOf(owner->close({})), QStringLiteral("ok"));
    }

    // Shared by every owner the test opens; remembers the store it attached last.
    std::shared_ptr<TransactionSectionAttacher> attacher =
        std::make_shared<TransactionSectionAttacher>();

private:
    QTemporaryDir temporary_;
};

// The test executable run again as a second process, running one test case with the given
// environment; the sharding of the parent run must not apply to it.
inline void startChild(QProcess& process, const QString& testName,
                       const QMap<QString, QString>& variables) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        environment.insert(it.key(), it.value());
    }
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=") + testName});
}

}  // namespace corvel::data::testing
