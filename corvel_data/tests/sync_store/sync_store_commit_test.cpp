#include "corvel_data/sync_store/journal_view.h"
#include "corvel_data/tests/owner/owner_fixture.h"
#include "corvel_data/tests/sync_store/local_commit_fixture.h"
#include "corvel_data/tests/sync_store/signed_journal_fixture.h"
#include "corvel_sync_protocol/ops/edit_stamp.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>

#include <sqlite3.h>

namespace corvel::data {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::failureCode;
using testing::journalPoints;
using testing::listField;
using testing::mapField;
using testing::textField;

class SyncStoreCommitTest : public testing::LocalCommitTest {
protected:
    QString own() const { return trust->member(0).origin; }

    QString verified() {
        return failureCode([&] {
            store->readVerifiedView(
                {}, [](const OwnerCallContext&, SyncTransaction&, const JournalView&) {});
        });
    }
};

TEST_F(SyncStoreCommitTest, SavesBecomeOneOperationEachChainedOnTheOriginInOneTransaction) {
    int events = 0;
    store->setChangeListener([&] { ++events; });
    const QString first = save(1);
    const QString second = save(2);

    const sync::CanonicalMap one = documentOf(first);
    const sync::CanonicalMap two = documentOf(second);
    EXPECT_EQ(textField(one, u"seq"_s), u"1"_s);
    EXPECT_TRUE(one.value(u"prev"_s).isNull());
    EXPECT_EQ(listField(one, u"context"_s), sync::CanonicalList{});
    EXPECT_EQ(textField(one, u"origin"_s), own());
    EXPECT_EQ(textField(one, u"membership"_s), trust->membership().digest);
    EXPECT_EQ(textField(one, u"channel"_s), u"production"_s);
    EXPECT_FALSE(one.contains(u"generation"_s));
    EXPECT_EQ(SyncStore::bytes(listField(one, u"changes"_s)),
              SyncStore::bytes(
                  sync::CanonicalList{sync::testing::change(u"portfolio"_s, recordOf(1, 0))}));
    EXPECT_EQ(textField(two, u"seq"_s), u"2"_s);
    EXPECT_EQ(textField(two, u"prev"_s), first);
    EXPECT_EQ(listField(two, u"context"_s), journalPoints({{own(), 1}}));
    EXPECT_GT(sync::compareClock(mapField(two, u"clock"_s), mapField(one, u"clock"_s)).value(), 0);

    EXPECT_EQ(journalRows("SELECT id,seq,state,local,signed IS NULL FROM bw_sync_operations "
                          "ORDER BY seq"),
              (QStringList{first + u"|1|sign_pending|1|1"_s, second + u"|2|sign_pending|1|1"_s}));
    EXPECT_EQ(journalRows("SELECT applied,staged,head FROM bw_sync_origins"),
              QStringList{u"2|2|"_s + second});
    const QString intent = sync::contentDigest(u"command_intent", metadataOf()).value();
    QStringList commands{commandOf(1) + u'|' + intent + u'|' + first,
                         commandOf(2) + u'|' + intent + u'|' + second};
    commands.sort();
    EXPECT_EQ(journalRows("SELECT id,intent,operation_id FROM bw_sync_commands ORDER BY id"),
              commands);
    // The scope keeps the last clock, the peers have a delivery row for each operation, and each
    // operation has its resolution receipt.
    EXPECT_EQ(selectRows(connection(), "SELECT clock FROM bw_sync_scope").front().bytes(u"clock"),
              SyncStore::bytes(mapField(two, u"clock"_s)));
    EXPECT_EQ(journalRows("SELECT count(*) FROM bw_sync_delivery"), QStringList{u"4"_s});
    EXPECT_EQ(journalRows("SELECT operation_id FROM bw_sync_resolutions ORDER BY operation_id"),
              (QStringList{std::min(first, second), std::max(first, second)}));
    EXPECT_EQ(journalRows("SELECT display_name FROM portfolios ORDER BY id"),
              (QStringList{commandOf(1), commandOf(2)}));
    EXPECT_EQ(events, 2);
    EXPECT_EQ(verified(), u"ok"_s);
}

}  // namespace
}  // namespace corvel::data
