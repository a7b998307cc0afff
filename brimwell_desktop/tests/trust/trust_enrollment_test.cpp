#include "brimwell_desktop/tests/trust/trust_test_support.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace brimwell::desktop::trust {
namespace {

using namespace testing;

struct Enrollment : ::testing::Test {
    TestKey owner = testKey('o');
    TestKey desktop = testKey('d');
    TestKey stranger = testKey('s');
    QString environment = hexOf('e');
    QString origin = hexOf('a');
    std::shared_ptr<MemoryTrustStore> store = std::make_shared<MemoryTrustStore>();
    qint64 now = 1'700'000'000'000;
    // Readings the clock gives before it falls back to `now`.
    std::deque<qint64> laterReadings;
    TrustRepository repository{store, [this] {
                                   if (laterReadings.empty()) {
                                       return now;
                                   }
                                   const qint64 reading = laterReadings.front();
                                   laterReadings.pop_front();
                                   return reading;
                               }};
    int heard = 0;

    void SetUp() override {
        CanonicalMap fresh = vaultDocument(desktop, origin);
        fresh.insert("sample_mode", true);
        store->bytes = canonical(fresh);
        repository.addListener([this] { ++heard; });
    }
    QList<QByteArray> admitting(const char* state = "active", const QString& memberOrigin = {}) {
        return testChain(owner, environment,
                         {{testMember(owner, hexOf('b'), "owner"),
                           testMember(desktop, memberOrigin.isEmpty() ? origin : memberOrigin,
                                      "replica", state, state == QString("active") ? "0" : "7")}});
    }
    CanonicalMap transcript() const {
        return pairingTranscript(owner, desktop.device, environment);
    }
    QString transcriptDigest() const {
        return corvel::sync::contentDigest(u"pairing_transcript", transcript()).value();
    }
    QString begin() {
        const auto token = repository.beginEnrollment(owner.publicKey, transcript());
        EXPECT_TRUE(token) << failureCode(token.error()).toStdString();
        return token ? *token : QString();
    }
    TrustResult<QString> confirm(const QString& token, const QList<QByteArray>& chain,
                                 bool current = true) {
        return repository.confirmEnrollment([current] { return current; }, chain, token,
                                            transcriptDigest());
    }
};

TEST_F(Enrollment, CreateIdentityMakesTheVaultOnceAndNeverReplacesIt) {
    store->bytes.reset();
    const auto first = repository.createIdentity();
    ASSERT_TRUE(first) << first.error().code.toStdString();
    EXPECT_EQ(first->device, DeviceCrypto::deviceId(first->publicKey).value());
    EXPECT_EQ(repository.createIdentity(), first);
    EXPECT_EQ(store->writes, 1);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(repository.sampleMode(), false);

    // Another caller creates the vault between this one's read and write: its identity holds.
    store->bytes.reset();
    store->beforeExchange = [&] { store->bytes = canonical(vaultDocument(stranger, hexOf('c'))); };
    const auto raced = repository.createIdentity();
    ASSERT_TRUE(raced);
    EXPECT_EQ(raced->device, stranger.device);

    CanonicalMap reset = vaultDocument(stranger, hexOf('c'));
    reset.insert("reset", true);
    store->bytes = canonical(reset);
    EXPECT_EQ(repository.createIdentity().error().code, "reset_pending");
    EXPECT_EQ(store->bytes, canonical(reset));
}

TEST_F(Enrollment, AConfirmedAttemptEnrollsTheDesktopAndARepeatAnswersTheSameDigest) {
    const QString token = begin();
    EXPECT_EQ(heard, 1);
    const auto pending = corvel::sync::decodeCanonical(*store->bytes)->toObject()->value("pending");
    EXPECT_EQ(*pending.toObject()->find("issued_ms"), CanonicalValue(QString::number(now)));
    EXPECT_EQ(*pending.toObject()->find("expires_ms"),
              CanonicalValue(QString::number(now + 300000)));

    now += 299'999;
    const QList<QByteArray> chain = admitting();
    const auto digest = confirm(token, chain);
    ASSERT_TRUE(digest) << digest.error().code.toStdString();
    EXPECT_EQ(*digest, membershipDigest(chain.last()));
    EXPECT_EQ(heard, 2);
    const auto snapshot = repository.snapshot();
    ASSERT_TRUE(snapshot && snapshot->membership);
    EXPECT_EQ(snapshot->membership->digest(), *digest);
    EXPECT_TRUE(snapshot->locallyAdmitted());
    EXPECT_EQ(repository.sampleMode(), false);

    const int writes = store->writes;
    EXPECT_EQ(confirm(token, chain), digest);
    EXPECT_EQ(store->writes, writes);
    EXPECT_EQ(confirm(hexOf('0'), chain).error().code, "no_pending_enrollment");

    // Enrolled: only its own group under its own owner.
    const auto other = repository.beginEnrollment(
        owner.publicKey, pairingTranscript(owner, desktop.device, hexOf('f')));
    EXPECT_EQ(failureCode(other.error()), "wrong_enrollment_scope");
}

TEST_F(Enrollment, BeginRefusesEachWrongScopeAndARunningAttempt) {
    CanonicalMap development = transcript();
    development.insert("channel", "development");
    CanonicalMap missing = transcript();
    missing.remove("session");
    struct Case {
        const char* name;
        QString key;
        CanonicalMap transcript;
        const char* code;
    };
    const std::vector<Case> cases{
        {"another desktop", owner.publicKey, pairingTranscript(owner, stranger.device, environment),
         "wrong_enrollment_scope"},
        {"phone of another key", stranger.publicKey, transcript(), "wrong_enrollment_scope"},
        {"development channel", owner.publicKey, development, "wrong_enrollment_scope"},
        {"transcript without session", owner.publicKey, missing, "unknown_or_missing_field"},
        {"padded key", owner.publicKey + "=", transcript(), "invalid_token"},
    };
    const QByteArray before = *store->bytes;
    for (const Case& testCase : cases) {
        const auto token = repository.beginEnrollment(testCase.key, testCase.transcript);
        ASSERT_FALSE(token) << testCase.name;
        EXPECT_EQ(failureCode(token.error()), testCase.code) << testCase.name;
    }
    EXPECT_EQ(*store->bytes, before);

    const QString first = begin();
    now += 299'999;
    EXPECT_EQ(failureCode(repository.beginEnrollment(owner.publicKey, transcript()).error()),
              "enrollment_busy");
    now += 1;
    const QString second = begin();
    EXPECT_NE(second, first);
    EXPECT_EQ(confirm(first, admitting()).error().code, "enrollment_expired_or_mismatched");
}

TEST_F(Enrollment, EveryRefusedConfirmationLeavesTheVaultAsItWas) {
    const QString token = begin();
    const QByteArray before = *store->bytes;
    const int heardBefore = heard;
    // The owner's record, signed by a stranger.
    const CanonicalValue element = corvel::sync::decodeCanonical(admitting().last()).value();
    const QList<QByteArray> foreign{
        signedElement(stranger, *element.toObject()->find("record")->toObject())};
    struct Case {
        const char* name;
        std::function<TrustResult<QString>()> run;
        const char* code;
    };
    const std::vector<Case> cases{
        {"at 300000 ms",
         [&] {
             laterReadings = {now + 300000};
             return confirm(token, admitting());
         },
         "enrollment_expired_or_mismatched"},
        {"window closes before the write",
         [&] {
             laterReadings = {now + 299999, now + 300000};
             return confirm(token, admitting());
         },
         "enrollment_expired_or_mismatched"},
        {"another token", [&] { return confirm(hexOf('0'), admitting()); },
         "enrollment_expired_or_mismatched"},
        {"another transcript",
         [&] {
             return repository.confirmEnrollment([] { return true; }, admitting(), token,
                                                 hexOf('0'));
         },
         "enrollment_expired_or_mismatched"},
        {"admitted as revoked", [&] { return confirm(token, admitting("revoked")); },
         "desktop_not_admitted"},
        {"admitted with another origin",
         [&] { return confirm(token, admitting("active", hexOf('f'))); }, "desktop_not_admitted"},
        {"signed by a stranger", [&] { return confirm(token, foreign); }, "invalid_signature"},
        {"empty chain", [&] { return confirm(token, {}); }, "membership_capacity"},
        {"exchange abandoned", [&] { return confirm(token, admitting(), false); },
         "enrollment_cancelled"},
        {"store busy",
         [&] {
             store->failNextWith = "store_busy";
             return confirm(token, admitting());
         },
         "store_busy"},
    };
    for (const Case& testCase : cases) {
        const auto result = testCase.run();
        ASSERT_FALSE(result) << testCase.name;
        EXPECT_EQ(result.error().code, testCase.code)
            << testCase.name << ": " << result.error().code.toStdString();
        EXPECT_EQ(*store->bytes, before) << testCase.name;
    }
    EXPECT_EQ(heard, heardBefore);

    // A write that loses the race to another writer fails and keeps the winner's bytes.
    QByteArray winner;
    store->beforeExchange = [&] {
        CanonicalMap document = *corvel::sync::decodeCanonical(*store->bytes)->toObject();
        document.insert("labels", CanonicalMap{});
        winner = canonical(document);
        store->bytes = winner;
    };
    EXPECT_EQ(confirm(token, admitting()).error().code, "concurrent_trust_change");
    EXPECT_EQ(*store->bytes, winner);
}

TEST_F(Enrollment, CancelDropsOnlyTheAttemptOfItsToken) {
    const QString token = begin();
    const QByteArray pending = *store->bytes;
    ASSERT_TRUE(repository.cancelEnrollment(hexOf('0')));
    EXPECT_EQ(*store->bytes, pending);
    ASSERT_TRUE(repository.cancelEnrollment(token));
    const CanonicalMap document = *corvel::sync::decodeCanonical(*store->bytes)->toObject();
    EXPECT_TRUE(document.value("pending").isNull());
    EXPECT_TRUE(document.value("candidate").isNull());
    EXPECT_EQ(confirm(token, admitting()).error().code, "no_pending_enrollment");
}

}  // namespace
}  // namespace brimwell::desktop::trust
