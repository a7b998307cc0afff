#include "brimwell_desktop/sessions/origin_sync_clock.h"

#include "brimwell_desktop/tests/sessions/sync_trust_group.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <gtest/gtest.h>

#include <functional>

namespace brimwell::desktop::sessions {
namespace {

using namespace testing;
using corvel::data::ClockCommit;
using trust::testing::hexOf;

QString clockOutcome(const std::function<void()>& action) {
    try {
        action();
        return QStringLiteral("ok");
    } catch (const corvel::sync::SyncFailure& failure) {
        return failure.code;
    } catch (const corvel::sync::ProtocolFormatError& failure) {
        return failure.code;
    }
}

QString clockText(const CanonicalMap& map, const char* key) {
    const CanonicalValue value = map.value(QString::fromLatin1(key));
    return value.toString() ? *value.toString() : QString();
}

CanonicalMap clockObject(const CanonicalMap& map, const char* key) {
    const CanonicalValue value = map.value(QString::fromLatin1(key));
    return value.toObject() ? *value.toObject() : CanonicalMap{};
}

// Time that moves only when the test moves it: the wall clock runs with the
// monotonic one from a fixed instant.
struct ManualTime {
    std::int64_t monotonic = 0;
    static constexpr std::int64_t kWallStart = 1'700'000'000'000;

    OriginSyncClock clock(const SyncTrustGroup& group) {
        return OriginSyncClock(
            group.repository, group.signer, [this] { return monotonic; },
            [this] { return kWallStart + monotonic; });
    }
};

struct ClockGroup : SyncTrustGroup {
    QString nonce = trust::encodeKey(QByteArray(32, 'c'));

    // The owner's answer to this desktop's request.
    CanonicalMap ownerCalibration(const std::function<void(CanonicalMap&)>& edit = {},
                                  const TestKey* signer = nullptr) const {
        CanonicalMap anchor{
            {"environment", environment},   {"channel", "production"}, {"membership", digest(2)},
            {"origin", desktopOrigin},      {"issuer", owner.device},  {"base_ms", "5000000"},
            {"previous", CanonicalValue()}, {"quality", "anchored"},   {"nonce", nonce}};
        if (edit) {
            edit(anchor);
        }
        return CanonicalMap{
            {"anchor", anchor},
            {"signature", signature(signer ? *signer : owner, "clock_anchor", anchor)}};
    }
};

TEST(OriginSyncClock, AcceptsOnlyTheOwnersFreshAnswerToThisRequest) {
    ClockGroup group;
    group.enroll(2);
    ManualTime time;
    OriginSyncClock clock = time.clock(group);
    const auto set = [](const char* key, CanonicalValue value) {
        return [key, value](CanonicalMap& anchor) { anchor.insert(key, value); };
    };

    const struct {
        const char* name;
        std::int64_t replyAt;  // monotonic reading when the reply is handled
        CanonicalMap proof;
        const char* code;
    } cases[] = {
        {"a reply 2,000 ms after the request", 2'100, group.ownerCalibration(), "ok"},
        {"a reply 2,001 ms after the request", 2'101, group.ownerCalibration(),
         "clock_calibration_rejected"},
        {"a reply before the request", 99, group.ownerCalibration(), "clock_calibration_rejected"},
        {"another nonce", 200,
         group.ownerCalibration(set("nonce", trust::encodeKey(QByteArray(32, 'x')))),
         "clock_calibration_rejected"},
        {"a previous anchor", 200, group.ownerCalibration(set("previous", hexOf('9'))),
         "clock_calibration_rejected"},
        {"another origin", 200, group.ownerCalibration(set("origin", group.peerOrigin)),
         "clock_calibration_rejected"},
        {"a peer as issuer", 200,
         group.ownerCalibration(set("issuer", group.peer.device), &group.peer),
         "clock_calibration_rejected"},
        {"an uncertain anchor", 200, group.ownerCalibration(set("quality", "uncertain")),
         "clock_calibration_rejected"},
        {"an earlier membership", 200, group.ownerCalibration(set("membership", group.digest(1))),
         "clock_calibration_rejected"},
        {"another environment", 200, group.ownerCalibration(set("environment", hexOf('f'))),
         "clock_calibration_rejected"},
        {"the development channel", 200, group.ownerCalibration(set("channel", "development")),
         "clock_calibration_rejected"},
        {"a signature by another key", 200, group.ownerCalibration({}, &group.peer),
         "clock_calibration_rejected"},
        {"a malformed proof", 200, CanonicalMap{{"anchor", "x"}, {"signature", "y"}},
         "expected_object"},
    };
    for (const auto& reply : cases) {
        time.monotonic = reply.replyAt;
        EXPECT_EQ(clockOutcome([&] { clock.acceptCalibration(reply.proof, group.nonce, 100); }),
                  reply.code)
            << reply.name;
    }
}

TEST(OriginSyncClock, StampsFromTheCalibrationAndContinuesAfterARestart) {
    ClockGroup group;
    group.enroll(2);
    ManualTime time;
    OriginSyncClock clock = time.clock(group);
    time.monotonic = 40;
    const CanonicalMap calibration = group.ownerCalibration();
    const ClockCommit first = clock.acceptCalibration(calibration, group.nonce, 10);
    const QString anchor =
        corvel::sync::contentDigest(u"clock_anchor", clockObject(calibration, "anchor")).value();
    EXPECT_EQ(clockText(first.clock(), "millis"), "5000000");
    EXPECT_EQ(clockText(first.clock(), "counter"), "0");
    EXPECT_EQ(clockText(first.clock(), "quality"), "anchored");
    EXPECT_EQ(clockText(first.clock(), "anchor"), anchor);
    EXPECT_EQ(clockText(first.continuity(), "process"), clock.processId());
    EXPECT_EQ(clockText(first.continuity(), "elapsed"), "40");

    // The same process: base plus the monotonic time since the calibration.
    time.monotonic = 540;
    const ClockCommit second = clock.next(first.clock(), first.continuity());
    EXPECT_EQ(clockText(second.clock(), "millis"), "5000500");
    EXPECT_EQ(clockText(second.clock(), "quality"), "anchored");
    EXPECT_EQ(second.continuity(), first.continuity());

    // A restarted process signs an uncertain anchor that continues the last stamp.
    ManualTime later;
    OriginSyncClock restarted = later.clock(group);
    later.monotonic = 7;
    EXPECT_NE(restarted.processId(), clock.processId());
    const ClockCommit resumed = restarted.next(second.clock(), second.continuity());
    EXPECT_EQ(clockText(resumed.clock(), "millis"), "5000500");
    EXPECT_EQ(clockText(resumed.clock(), "counter"),
              QString::number(clockText(second.clock(), "counter").toInt() + 1));
    EXPECT_EQ(clockText(resumed.clock(), "quality"), "uncertain");
    const CanonicalMap newAnchor = clockObject(resumed.proof(), "anchor");
    EXPECT_EQ(clockText(newAnchor, "previous"), anchor);
    EXPECT_EQ(clockText(newAnchor, "quality"), "uncertain");
    EXPECT_EQ(clockText(newAnchor, "issuer"), group.desktop.device);
    EXPECT_EQ(clockText(newAnchor, "origin"), group.desktopOrigin);
    EXPECT_EQ(clockText(newAnchor, "base_ms"), "5000500");
    EXPECT_TRUE(trust::DeviceCrypto().verify(group.desktop.publicKey, u"clock_anchor", newAnchor,
                                             clockText(resumed.proof(), "signature")));
    EXPECT_EQ(clockText(resumed.continuity(), "process"), restarted.processId());
    EXPECT_EQ(clockText(resumed.continuity(), "elapsed"), "7");

    // And moves on with the new process's monotonic time.
    later.monotonic = 1'007;
    const ClockCommit onward = restarted.next(resumed.clock(), resumed.continuity());
    EXPECT_EQ(clockText(onward.clock(), "millis"), "5001500");
}

TEST(OriginSyncClock, RefusesWithoutCalibrationMembershipOrContinuity) {
    ClockGroup group;
    group.enroll(2);
    ManualTime time;
    OriginSyncClock clock = time.clock(group);
    time.monotonic = 50;
    const ClockCommit first = clock.acceptCalibration(group.ownerCalibration(), group.nonce, 40);
    CanonicalMap otherProof = first.continuity();
    otherProof.insert("proof", group.ownerCalibration(
                                   [](CanonicalMap& anchor) { anchor.insert("base_ms", "1"); }));
    CanonicalMap ahead = first.continuity();
    ahead.insert("elapsed", "51");
    CanonicalMap extraKey = first.continuity();
    extraKey.insert("note", "x");

    const struct {
        const char* name;
        std::optional<CanonicalMap> last;
        std::optional<CanonicalMap> continuity;
        const char* code;
    } cases[] = {
        {"a stamp on its own continuity", first.clock(), first.continuity(), "ok"},
        {"no stamp on a desktop that was never calibrated", std::nullopt, std::nullopt,
         "clock_calibration_required"},
        {"a continuity whose proof is another anchor", first.clock(), otherProof,
         "clock_continuity_invalid"},
        {"a continuity taken into use after now", first.clock(), ahead, "clock_continuity_invalid"},
        {"a continuity with another key", first.clock(), extraKey, "clock_continuity_invalid"},
    };
    for (const auto& step : cases) {
        EXPECT_EQ(clockOutcome([&] { clock.next(step.last, step.continuity); }), step.code)
            << step.name;
    }

    group.enroll(3);
    EXPECT_EQ(clockOutcome([&] { clock.next(first.clock(), first.continuity()); }),
              "enrollment_required");
}

}  // namespace
}  // namespace brimwell::desktop::sessions
