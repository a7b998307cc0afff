#include "corvel_data/owner/database_file_lease.h"
#include "corvel_data/tests/owner/owner_fixture.h"
#include "test_support/qt_test_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

QString leaseOutcome(const std::expected<DatabaseFileLease, DatabaseOwnerFailure>& lease) {
    return lease ? QStringLiteral("held") : lease.error().code();
}

class DatabaseFileLeaseTest : public ::testing::Test {
protected:
    QString root() const { return temporary_.path(); }

private:
    QTemporaryDir temporary_;
};

TEST_F(DatabaseFileLeaseTest, OneHolderAtATimeUntilReleased) {
    const QString directory = root() + QStringLiteral("/a/b/workspace");
    auto first = DatabaseFileLease::acquire(directory);
    ASSERT_TRUE(first) << first.error().toString().toStdString();
    // Created with its missing parents; the lock file is private to the user.
    EXPECT_EQ(first->directory(), directory);
    EXPECT_EQ(QFile::permissions(directory + QStringLiteral("/database.owner")),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    EXPECT_EQ(leaseOutcome(DatabaseFileLease::acquire(directory)),
              QStringLiteral("workspace_in_use"));
    // The setup lock is a file of its own.
    EXPECT_EQ(leaseOutcome(DatabaseFileLease::acquireSetup(directory)), QStringLiteral("held"));

    ASSERT_TRUE(first->release());
    EXPECT_TRUE(first->release());  // a second release does nothing
    EXPECT_EQ(leaseOutcome(DatabaseFileLease::acquire(directory)), QStringLiteral("held"));
    EXPECT_TRUE(QFile::exists(directory + QStringLiteral("/database.owner")));
}

TEST_F(DatabaseFileLeaseTest, RefusesWorkspacePathsThatAreNotTheirOwnResolvedPath) {
    const QString real = root() + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(real + QStringLiteral("/inner")));
    ASSERT_TRUE(QFile::link(real, root() + QStringLiteral("/Work")));  // differs only in case
    ASSERT_TRUE(QFile::link(real, root() + QStringLiteral("/alias")));

    struct Case {
        const char* name;
        QString directory;
        std::function<void(const QString&)> prepare;
        const char* expected;
    };
    const QList<Case> cases = {
        {"link differing only in case",
         root() + QStringLiteral("/Work"),
         {},
         "workspace_path_redirected"},
        {"link on the way",
         root() + QStringLiteral("/alias/inner"),
         {},
         "workspace_path_redirected"},
        {"missing directory behind a link",
         root() + QStringLiteral("/alias/new/deeper"),
         {},
         "workspace_path_redirected"},
        {"trailing slash", real + u'/', {}, "workspace_path_redirected"},
        {"dot segment", root() + QStringLiteral("/./work"), {}, "workspace_path_redirected"},
        {"dot-dot segment", real + QStringLiteral("/inner/.."), {}, "workspace_path_redirected"},
        {"lock file is a directory", real + QStringLiteral("/inner"),
         [](const QString& d) { QDir().mkdir(d + QStringLiteral("/database.owner")); },
         "owner_path_invalid"},
        {"lock file is a link to a file", real,
         [](const QString& d) {
             QFile target(d + QStringLiteral("/elsewhere"));
             (void)target.open(QIODevice::WriteOnly);
             QFile::link(d + QStringLiteral("/elsewhere"), d + QStringLiteral("/database.owner"));
         },
         "owner_path_invalid"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        if (item.prepare) {
            item.prepare(item.directory);
        }
        const auto before = testing::treeSnapshot(root());
        EXPECT_EQ(leaseOutcome(DatabaseFileLease::acquire(item.directory)),
                  QString::fromLatin1(item.expected));
        EXPECT_EQ(testing::treeSnapshot(root()), before);
    }
}

}  // namespace
}  // namespace corvel::data
