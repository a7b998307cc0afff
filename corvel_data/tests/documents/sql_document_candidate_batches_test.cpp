#include "corvel_data/tests/documents/extraction_jobs_fixture.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace corvel::data {
namespace {

using domain::CandidateIssueState;
using domain::DocumentCandidateBatchItem;
using domain::DocumentPageProcessingState;
using domain::DocumentPersistenceFailureKind;
using domain::DomainId;

class CandidateBatchTest : public testing::ExtractionJobsTest {
protected:
    void SetUp() override {
        ExtractionJobsTest::SetUp();
        jobId = started(startCommand(QStringLiteral("lan-receipt:batch"), 3)).fields().id;
        pageId = page(jobId, 0).fields().id;
    }

    static DocumentCandidateBatchItem item(const QString& key, const QString& field,
                                           std::optional<QString> value) {
        DocumentCandidateBatchItem item;
        item.localKey = key;
        item.idempotencyKey = QStringLiteral("page:") + key;
        item.fieldKind = field;
        item.normalizedValue = std::move(value);
        item.sourceRegionJson = QStringLiteral(R"({"x":0.1,"y":0.2,"width":0.3,"height":0.05})");
        item.ruleVersion = QStringLiteral("receipt-3");
        item.qualityCodes = {QStringLiteral("DOC_TOTAL_FOUND")};
        return item;
    }

    domain::AddDocumentCandidateBatchCommand batch(
        QList<DocumentCandidateBatchItem> items, const std::optional<DomainId>& onPage = {},
        DocumentPageProcessingState state = DocumentPageProcessingState::complete) {
        return {.context = context(),
                .jobId = jobId,
                .pageId = onPage.value_or(pageId),
                .items = std::move(items),
                .pageState = state};
    }

    static QList<DomainId> idsOf(const QList<domain::DocumentCandidateFieldRecord>& records) {
        QList<DomainId> ids;
        for (const auto& record : records) {
            ids.append(record.fields().id);
        }
        return ids;
    }

    template <typename T>
    static QString codeOf(const domain::DocumentPersistenceResult<T>& result) {
        return result.isSuccess() ? QStringLiteral("ok") : result.failure().code();
    }

    DomainId jobId = newId();
    DomainId pageId = newId();
};

TEST_F(CandidateBatchTest, TheSameBatchReplaysItsCandidatesAndAnyOtherIsRefused) {
    const auto command = batch(
        {item(QStringLiteral("total"), QStringLiteral("total_amount"), QStringLiteral("1250")),
         item(QStringLiteral("date"), QStringLiteral("document_date"),
              QStringLiteral("2025-04-30")),
         item(QStringLiteral("vendor"), QStringLiteral("merchant_name"), std::nullopt)});
    const auto first = documents().addCandidateBatch(command);
    ASSERT_TRUE(first.isSuccess()) << first.failure().code().toStdString();
    ASSERT_EQ(first.value().size(), 3);
    EXPECT_EQ(first.value()[1].fields().idempotencyKey, QStringLiteral("page:date"));
    EXPECT_EQ(first.value()[0].fields().reviewState, domain::CandidateReviewState::draft);

    const auto again = documents().addCandidateBatch(command);
    ASSERT_TRUE(again.isSuccess()) << again.failure().code().toStdString();
    EXPECT_EQ(idsOf(again.value()), idsOf(first.value()));

    const DomainId untouched = page(jobId, 1).fields().id;
    ASSERT_TRUE(complete(jobId, 1).isSuccess());
    const qint64 before = totalChanges();
    const auto afterCompletion = documents().addCandidateBatch(command);
    ASSERT_TRUE(afterCompletion.isSuccess()) << afterCompletion.failure().code().toStdString();
    EXPECT_EQ(idsOf(afterCompletion.value()), idsOf(first.value()));
    EXPECT_EQ(totalChanges(), before);

    auto changed = command;
    changed.items[1].normalizedValue = QStringLiteral("2025-05-01");
    const auto conflict = documents().addCandidateBatch(changed);
    ASSERT_FALSE(conflict.isSuccess());
    EXPECT_EQ(conflict.failure().kind(), DocumentPersistenceFailureKind::conflict);
    EXPECT_EQ(conflict.failure().code(), QStringLiteral("document_candidate_idempotency_conflict"));

    auto partial = command;
    partial.pageState = DocumentPageProcessingState::partial;
    EXPECT_EQ(codeOf(documents().addCandidateBatch(partial)),
              QStringLiteral("document_candidate_projection_page_transition_invalid"));
    auto shorter = command;
    shorter.items.removeLast();
    EXPECT_EQ(codeOf(documents().addCandidateBatch(shorter)),
              QStringLiteral("document_candidate_projection_receipt_conflict"));
    // A page of a job that no longer runs takes no first batch.
    EXPECT_EQ(codeOf(documents().addCandidateBatch(batch({}, untouched))),
              QStringLiteral("document_candidate_projection_page_transition_invalid"));
}

TEST_F(CandidateBatchTest, ValuesOfOneFieldAndRuleStandAgainstTheEarliest) {
    const auto field = QStringLiteral("total_amount");
    auto a = item(QStringLiteral("a"), field, QStringLiteral("100"));
    auto b = item(QStringLiteral("b"), field, QStringLiteral("110"));
    auto other = item(QStringLiteral("n"), QStringLiteral("tax_amount"), QStringLiteral("10"));
    auto blank = item(QStringLiteral("m"), field, std::nullopt);
    blank.issueState = CandidateIssueState::missing;
    const auto firstBatch = batch({a, b, other, blank});
    const auto first = documents().addCandidateBatch(firstBatch);
    ASSERT_TRUE(first.isSuccess()) << first.failure().code().toStdString();
    const auto secondPage = page(jobId, 1).fields().id;
    const auto second = documents().addCandidateBatch(
        batch({item(QStringLiteral("c"), field, QStringLiteral("120"))}, secondPage));
    ASSERT_TRUE(second.isSuccess()) << second.failure().code().toStdString();

    const DomainId earliest = first.value()[0].fields().id;
    const DomainId middle = first.value()[1].fields().id;
    const DomainId latest = second.value()[0].fields().id;
    EXPECT_EQ(second.value()[0].fields().alternativeCandidateIds, QList<DomainId>{earliest});
    const auto snapshot = documents().extractionCheckpoint(portfolio, jobId);
    ASSERT_TRUE(snapshot.isSuccess());
    const auto& candidates = snapshot.value().candidates;
    const auto byId = [&](const DomainId& id) {
        const auto found =
            std::find_if(candidates.cbegin(), candidates.cend(),
                         [&](const auto& candidate) { return candidate.fields().id == id; });
        if (found == candidates.cend()) {
            throw std::runtime_error("no such candidate");
        }
        return found->fields();
    };
    auto sorted = QList<DomainId>{middle, latest};
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(byId(earliest).alternativeCandidateIds, sorted);
    EXPECT_EQ(byId(middle).alternativeCandidateIds, QList<DomainId>{earliest});
    EXPECT_EQ(byId(latest).alternativeCandidateIds, QList<DomainId>{earliest});
    for (const DomainId& id : {earliest, middle, latest}) {
        EXPECT_EQ(byId(id).issueState, CandidateIssueState::conflict);
        EXPECT_EQ(byId(id).idempotencyKey.has_value(), true);
    }
    EXPECT_EQ(byId(first.value()[2].fields().id).issueState, CandidateIssueState::none);
    EXPECT_TRUE(byId(first.value()[3].fields().id).alternativeCandidateIds.isEmpty());
    EXPECT_EQ(shell("SELECT count(*) FROM document_candidate_alternatives"), QStringLiteral("4"));

    // The first page, sent again, still replays now that its candidates read as conflict.
    const auto replay = documents().addCandidateBatch(firstBatch);
    ASSERT_TRUE(replay.isSuccess()) << replay.failure().code().toStdString();
    EXPECT_EQ(idsOf(replay.value()), idsOf(first.value()));
}

TEST_F(CandidateBatchTest, DeclaredAlternativesAreDirectedAndReplayed) {
    auto a = item(QStringLiteral("a"), QStringLiteral("total_amount"), QStringLiteral("100"));
    auto b = item(QStringLiteral("b"), QStringLiteral("subtotal_amount"), QStringLiteral("90"));
    a.alternativeLocalKeys = {QStringLiteral("b")};
    const auto command = batch({a, b});
    const auto first = documents().addCandidateBatch(command);
    ASSERT_TRUE(first.isSuccess()) << first.failure().code().toStdString();
    EXPECT_EQ(first.value()[0].fields().alternativeCandidateIds,
              QList<DomainId>{first.value()[1].fields().id});
    EXPECT_EQ(first.value()[0].fields().issueState, CandidateIssueState::conflict);
    EXPECT_TRUE(first.value()[1].fields().alternativeCandidateIds.isEmpty());
    EXPECT_EQ(first.value()[1].fields().issueState, CandidateIssueState::none);
    EXPECT_TRUE(documents().addCandidateBatch(command).isSuccess());

    auto undeclared = command;
    undeclared.items[0].alternativeLocalKeys.clear();
    EXPECT_EQ(codeOf(documents().addCandidateBatch(undeclared)),
              QStringLiteral("document_candidate_idempotency_conflict"));
}

TEST_F(CandidateBatchTest, UtilityServicesOfTheirOwnProfileVersionStayApart) {
    auto command = startCommand(QStringLiteral("utility:1"), 2);
    command.profileId = QStringLiteral("DOC_UTILITY_BILL");
    command.profileVersion = QStringLiteral("1.6.0");
    jobId = started(command).fields().id;
    const auto services = [&](const char* rule, int index) {
        auto water =
            item(QStringLiteral("w"), QStringLiteral("utility_services"), QStringLiteral("water"));
        auto power =
            item(QStringLiteral("p"), QStringLiteral("utility_services"), QStringLiteral("power"));
        water.ruleVersion = power.ruleVersion = QLatin1String(rule);
        water.idempotencyKey += QLatin1String(rule);
        power.idempotencyKey += QLatin1String(rule);
        return documents().addCandidateBatch(batch({water, power}, page(jobId, index).fields().id));
    };
    const auto own = services("utility-bill-6", 0);
    ASSERT_TRUE(own.isSuccess()) << own.failure().code().toStdString();
    EXPECT_TRUE(own.value()[1].fields().alternativeCandidateIds.isEmpty());
    const auto older = services("utility-bill-5", 1);
    ASSERT_TRUE(older.isSuccess()) << older.failure().code().toStdString();
    EXPECT_EQ(older.value()[1].fields().alternativeCandidateIds,
              QList<DomainId>{older.value()[0].fields().id});
}

TEST_F(CandidateBatchTest, BatchesAndItemsAreCheckedBeforeAnythingIsWritten) {
    const auto valued = [](const char* key) {
        return item(QLatin1String(key), QStringLiteral("total_amount"), QStringLiteral("1"));
    };
    using Edit = std::function<void(domain::AddDocumentCandidateBatchCommand&)>;
    const auto onFirst = [](std::function<void(DocumentCandidateBatchItem&)> edit) -> Edit {
        return [edit](auto& c) { edit(c.items[0]); };
    };
    const auto region = [&](const char* json) {
        return onFirst([json](auto& i) { i.sourceRegionJson = QString::fromUtf8(json); });
    };
    const auto codes = [&](QStringList list) {
        return onFirst([list](auto& i) { i.qualityCodes = list; });
    };
    const std::vector<std::pair<Edit, const char*>> cases{
        {[&](auto& c) {
             for (int i = 0; i < 199; ++i) {
                 c.items.append(valued("x"));
                 c.items.back().localKey = c.items.back().idempotencyKey = QString::number(i);
             }
         },
         "document_candidate_batch_invalid"},
        {[](auto& c) { c.pageState = DocumentPageProcessingState::processing; },
         "document_candidate_batch_invalid"},
        {onFirst([](auto& i) { i.localKey = QString(81, u'k'); }),
         "document_candidate_batch_key_invalid"},
        {onFirst([](auto& i) { i.idempotencyKey = QStringLiteral(" "); }),
         "document_candidate_idempotency_invalid"},
        {onFirst([](auto& i) { i.fieldKind.clear(); }), "document_candidate_field_invalid"},
        {onFirst([](auto& i) { i.ruleVersion = QString(41, u'r'); }),
         "document_candidate_rule_invalid"},
        {onFirst([](auto& i) { i.normalizedValue = QString(2001, u'9'); }),
         "document_candidate_invalid"},
        {onFirst([](auto& i) { i.issueState = CandidateIssueState::missing; }),
         "document_candidate_invalid"},
        {onFirst([](auto& i) { i.conflictGroupKey = QString(); }),
         "document_candidate_conflict_group_invalid"},
        {codes({QStringLiteral("Total_found")}), "document_candidate_quality_codes_invalid"},
        {codes({QStringLiteral("DOC_")}), "document_candidate_quality_codes_invalid"},
        {codes({QString(81, u'a')}), "document_candidate_quality_codes_invalid"},
        {codes({QStringLiteral("ok_code"), QStringLiteral("ok_code")}),
         "document_candidate_quality_codes_invalid"},
        {region(R"({"x":"0.1"})"), "document_source_region_invalid"},
        {region(R"({"x":0.1,"depth":2})"), "document_source_region_invalid"},
        {region("[0.1]"), "document_source_region_invalid"},
        {region("x=1"), "document_source_region_invalid"},
        {[](auto& c) { c.items[1].idempotencyKey = c.items[0].idempotencyKey; },
         "document_candidate_batch_key_duplicate"},
        {onFirst([](auto& i) { i.alternativeLocalKeys = {i.localKey}; }),
         "document_candidate_alternative_invalid"},
        {onFirst([](auto& i) { i.alternativeLocalKeys = {QStringLiteral("nobody")}; }),
         "document_candidate_alternative_invalid"},
        // The accepted edges; the batch is then written, so it comes last.
        {[](auto& c) {
             c.items[0].normalizedValue = QString(2000, u'9');
             c.items[0].sourceRegionJson = QStringLiteral("{}");
             c.items[0].qualityCodes = {QStringLiteral("DOC_A1"), QString(80, u'a')};
             c.items[1].sourceRegionJson = QStringLiteral(R"({"rotation":90,"x":1})");
         },
         "ok"},
    };
    for (const auto& [edit, code] : cases) {
        auto command = batch({valued("a"), valued("b")});
        edit(command);
        EXPECT_EQ(codeOf(documents().addCandidateBatch(command)), QLatin1String(code)) << code;
    }
}

TEST_F(CandidateBatchTest, AFullBatchIsTakenAndAFailedOneLeavesNothing) {
    QList<DocumentCandidateBatchItem> items;
    for (int i = 0; i < 200; ++i) {
        items.append(item(QString::number(i), QStringLiteral("line_") + QString::number(i),
                          QString::number(i)));
    }
    // Twenty codes of the longest form pass the item check, but not the stored list's limit.
    items[199].qualityCodes.clear();
    for (int i = 0; i < 20; ++i) {
        items[199].qualityCodes.append(QString(79, QChar(char16_t(u'a' + i))) + u'z');
    }
    const auto tooLong = documents().addCandidateBatch(batch(items));
    EXPECT_EQ(codeOf(tooLong), QStringLiteral("document_persistence_failed"));
    EXPECT_EQ(shell("SELECT (SELECT count(*) FROM document_candidate_fields) || ' ' || (SELECT "
                    "count(*) FROM document_candidate_idempotency) || ' ' || (SELECT "
                    "processing_state FROM document_page_checkpoints)"),
              QStringLiteral("0 0 processing"));

    items[199].qualityCodes = {QStringLiteral("DOC_LINE")};
    const auto full = documents().addCandidateBatch(batch(items));
    ASSERT_TRUE(full.isSuccess()) << full.failure().code().toStdString();
    EXPECT_EQ(full.value().size(), 200);
    EXPECT_EQ(full.value()[199].fields().qualityCodes, QStringList{QStringLiteral("DOC_LINE")});

    // A first batch of another page whose keys are already used in the job.
    const auto next = page(jobId, 1).fields().id;
    EXPECT_EQ(codeOf(documents().addCandidateBatch(batch(items.mid(0, 2), next))),
              QStringLiteral("document_candidate_idempotency_conflict"));
    EXPECT_EQ(codeOf(documents().addCandidateBatch(
                  batch({items[0], item(QStringLiteral("new"), QStringLiteral("f"), {})}, next))),
              QStringLiteral("document_candidate_batch_partial_replay"));
    const auto empty = documents().addCandidateBatch(batch({}, next));
    ASSERT_TRUE(empty.isSuccess());
    EXPECT_TRUE(empty.value().isEmpty());
    EXPECT_TRUE(documents().addCandidateBatch(batch({}, next)).isSuccess());
    EXPECT_EQ(codeOf(documents().addCandidateBatch(batch({}, newId()))),
              QStringLiteral("document_candidate_projection_page_not_found"));
}

}  // namespace
}  // namespace corvel::data
