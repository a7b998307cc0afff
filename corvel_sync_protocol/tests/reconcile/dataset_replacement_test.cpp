#include "corvel_sync_protocol/reconcile/dataset_replacement.h"

#include "corvel_sync_protocol/reconcile/initial_dataset.h"
#include "corvel_sync_protocol/tests/wire/message_samples.h"

#include <gtest/gtest.h>

namespace corvel::sync {
namespace {

using namespace testing;

CanonicalMap replacementRecord(std::uint64_t sequence, const QString& previous,
                               const QString& environment = kEnvironment) {
    return CanonicalMap{
        {"version", "1"},
        {"environment", environment},
        {"channel", "production"},
        {"membership", kMembership},
        {"issuer", deviceOf('o')},
        {"run", hex('4')},
        {"sequence", QString::number(sequence)},
        {"previous", previous},
        {"schema", "61"},
        {"content_contract", "1"},
        {"source_sha256", hex('5')},
        {"records_sha256", hex('6')},
        {"documents_sha256", hex('7')},
    };
}

QString initialId(const QString& environment = kEnvironment) {
    return initialDataset(environment, "production").value();
}

TEST(InitialDatasetTest, IdentifiesTheScope) {
    EXPECT_EQ(initialId(),
              contentDigest(u"initial_dataset",
                            CanonicalMap{{"environment", kEnvironment}, {"channel", "production"}})
                  .value());
    EXPECT_NE(initialDataset(kEnvironment, "development").value(), initialId());
    EXPECT_EQ(codeOf(initialDataset("E", "production")), "invalid_digest");
    EXPECT_EQ(codeOf(initialDataset(kEnvironment, "beta")), "invalid_enum");
}

TEST(DatasetReplacementTest, Construction) {
    const auto first = DatasetReplacement::create(replacementRecord(1, initialId()));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->membership(), kMembership);
    EXPECT_EQ(first->issuer(), deviceOf('o'));
    EXPECT_EQ(first->id(),
              contentDigest(u"dataset_replacement", replacementRecord(1, initialId())).value());
    EXPECT_EQ(canonicalBytes(first->data()).value(),
              canonicalBytes(replacementRecord(1, initialId())).value());

    EXPECT_EQ(codeOf(DatasetReplacement::create(replacementRecord(1, hex('1')))),
              "dataset_initial_parent_mismatch");
    EXPECT_TRUE(DatasetReplacement::create(replacementRecord(2, hex('1'))));

    CanonicalMap record = replacementRecord(1, initialId());
    record.insert("note", "x");
    EXPECT_EQ(codeOf(DatasetReplacement::create(record)), "unknown_or_missing_field");
    record = replacementRecord(1, initialId());
    record.remove("run");
    EXPECT_EQ(codeOf(DatasetReplacement::create(record)), "unknown_or_missing_field");
    record = replacementRecord(1, initialId());
    record.insert("schema", "60");
    EXPECT_EQ(codeOf(DatasetReplacement::create(record)), "unsupported_schema");
    EXPECT_EQ(codeOf(DatasetReplacement::create(replacementRecord(0, initialId()))),
              "unsigned_range");
    record = replacementRecord(1, initialId());
    record.insert("version", "2");
    EXPECT_EQ(codeOf(DatasetReplacement::create(record)), "unsupported_contract");
    record.insert("issuer", std::int64_t{3});
    EXPECT_EQ(codeOf(DatasetReplacement::create(record)), "unsupported_json_value");

    CanonicalMap otherRun = replacementRecord(1, initialId());
    otherRun.insert("run", hex('3'));
    EXPECT_NE(DatasetReplacement::create(otherRun)->id(), first->id());
}

TEST(DatasetReplacementTest, SuccessorChain) {
    const DatasetReplacement first =
        DatasetReplacement::create(replacementRecord(1, initialId())).value();
    EXPECT_TRUE(first.requireSuccessorOf(nullptr));
    const DatasetReplacement second =
        DatasetReplacement::create(replacementRecord(2, first.id())).value();
    EXPECT_TRUE(second.requireSuccessorOf(&first));

    EXPECT_EQ(codeOf(second.requireSuccessorOf(nullptr)), "dataset_parent_missing");
    EXPECT_EQ(codeOf(DatasetReplacement::create(replacementRecord(3, first.id()))
                         ->requireSuccessorOf(&first)),
              "dataset_parent_mismatch");
    EXPECT_EQ(
        codeOf(
            DatasetReplacement::create(replacementRecord(2, hex('1')))->requireSuccessorOf(&first)),
        "dataset_parent_mismatch");
    // The scope is compared before the sequence.
    const DatasetReplacement elsewhere =
        DatasetReplacement::create(replacementRecord(9, hex('1'), hex('8'))).value();
    EXPECT_EQ(codeOf(elsewhere.requireSuccessorOf(&first)), "dataset_scope_mismatch");
}

TEST(DatasetReplacementTest, CandidateMustMatchBothDigests) {
    const DatasetReplacement replacement =
        DatasetReplacement::create(replacementRecord(1, initialId())).value();
    EXPECT_TRUE(replacement.verifyCandidate(hex('7'), hex('6')));
    EXPECT_EQ(codeOf(replacement.verifyCandidate(hex('0'), hex('6'))),
              "dataset_candidate_mismatch");
    EXPECT_EQ(codeOf(replacement.verifyCandidate(hex('7'), hex('0'))),
              "dataset_candidate_mismatch");
    EXPECT_EQ(codeOf(replacement.verifyCandidate(hex('7'), "6")), "invalid_digest");
}

TEST(DatasetReplacementTest, MessageDataset) {
    const CanonicalMap probe = envelopeMap(sampleEnvelope(MessageKind::replicaProbe));
    EXPECT_EQ(DatasetReplacement::messageDataset(probe).value(), initialId());

    WireEnvelope named = sampleEnvelope(MessageKind::replicaProbe);
    named.body.insert("generation", initialId());
    EXPECT_EQ(DatasetReplacement::messageDataset(envelopeMap(named)).value(), initialId());
    named.body.insert("generation", hex('2'));
    EXPECT_EQ(DatasetReplacement::messageDataset(envelopeMap(named)).value(), hex('2'));
    named.body.insert("generation", "latest");
    EXPECT_EQ(codeOf(DatasetReplacement::messageDataset(envelopeMap(named))), "invalid_digest");

    CanonicalMap noBody = probe;
    noBody.insert("body", "x");
    EXPECT_EQ(codeOf(DatasetReplacement::messageDataset(noBody)), "expected_object");
}

}  // namespace
}  // namespace corvel::sync
