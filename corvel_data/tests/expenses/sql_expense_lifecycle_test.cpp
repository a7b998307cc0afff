#include "corvel_data/tests/expenses/expense_repository_fixture.h"
#include "corvel_domain/expenses/expense_receipt_selection.h"

#include <algorithm>
#include <functional>

namespace corvel::data::testing {
namespace {

using domain::DomainId;
using domain::ExpenseAllocationState;
using domain::ExpenseFailureKind;
using domain::ExpenseTargetSnapshot;

domain::LocalDate lifecycleDate(const char* text) {
    return domain::LocalDate::parse(QString::fromLatin1(text)).value();
}

// One selected, taxable line and the tax given for it.
QString receiptOf(std::int64_t lineMinor, std::int64_t taxMinor) {
    auto line =
        domain::ExpenseReceiptLine::create(QStringLiteral("Filters"), lineMinor, 0, true, true)
            .value();
    return domain::ExpenseReceiptSelection::create({line}, domain::ReceiptTaxMode::explicitTax,
                                                   std::nullopt, taxMinor, std::nullopt)
        .value()
        .encode();
}

class ExpenseLifecycleTest : public ExpenseRepositoryTest {
protected:
    domain::UpdateExpenseDetailsCommand detailsCommand(
        const domain::ExpenseRecord& expense, const char* at,
        std::optional<domain::LocalDate> paidInFull = std::nullopt, bool replacePaid = false,
        std::optional<QList<DomainId>> services = std::nullopt) {
        return domain::UpdateExpenseDetailsCommand{
            .context = context(at),
            .expenseId = expense.id,
            .categoryId = expense.categoryId,
            .utilityServiceIds = std::move(services),
            .utilityBillNumber = QStringLiteral("B-9"),
            .replaceUtilityBillNumber = false,
            .receiptSelectionJson = std::nullopt,
            .replaceReceiptSelectionJson = false,
            .expenseDate = lifecycleDate("2025-04-12"),
            .paidInFullDate = paidInFull,
            .replacePaidInFullDate = replacePaid,
            .servicePeriod = std::nullopt,
            .vendorLabel = QStringLiteral(" Fresh Air "),
            .notes = std::nullopt,
            .receiptExpectation = domain::ReceiptExpectation::expected,
            .reviewState = domain::ExpenseReviewState::confirmed,
            .treatmentKind = domain::ExpenseTreatmentKind::operating,
        };
    }

    int auditRows(const char* action, const DomainId& entity) {
        return query(QStringLiteral("SELECT count(*) FROM audit_events WHERE action_kind = '%1' "
                                    "AND entity_id = '%2'")
                         .arg(QLatin1String(action), entity.text())
                         .toUtf8())
            .value(0)
            .toInt();
    }
};

TEST_F(ExpenseLifecycleTest, CreatedExpenseReadsBackArchivesOnceAndThenRefusesEdits) {
    const DomainId listing = usdListing(QStringLiteral("Lake House"));
    ExpenseDraft draft{.categoryId = builtInCategory("cleaning"),
                       .target = ExpenseTargetSnapshot::property(listing)};
    draft.vendorLabel = QStringLiteral("  Sparkle Co  ");
    draft.sourceKey = QStringLiteral("   ");
    const auto made = expenses().createExpense(expenseCommand(draft));
    ASSERT_TRUE(made.isSuccess()) << made.failure().code().toStdString();
    const domain::ExpenseRecord& expense = made.value();
    EXPECT_EQ(expense.authorityRevision, 1);
    EXPECT_EQ(expense.vendorLabel, QStringLiteral("Sparkle Co"));
    EXPECT_FALSE(expense.sourceKey.has_value());  // a blank manual key is stored as NULL
    EXPECT_EQ(expense.createdAt, scopeInstant(createdText));
    EXPECT_EQ(expense.updatedAt, expense.createdAt);
    EXPECT_FALSE(expense.archivedAt.has_value());
    EXPECT_EQ(query(QStringLiteral("SELECT source_key, utility_service_ids_json, created_at, "
                                   "authority_revision FROM expenses WHERE id = '%1'")
                        .arg(expense.id.text())
                        .toUtf8()),
              QStringList{QStringLiteral("NULL|[]|2025-04-01T09:00:00.000Z|1")});
    EXPECT_EQ(query(QStringLiteral("SELECT actor_kind, entity_type, metadata_json FROM "
                                   "audit_events WHERE action_kind = 'expenseCreated' AND "
                                   "entity_id = '%1'")
                        .arg(expense.id.text())
                        .toUtf8()),
              QStringList{QStringLiteral(
                  "user|expense|{\"operation\":\"expense_create\",\"record_count\":\"1\","
                  "\"source_kind\":\"manual\",\"scope_kind\":\"property\"}")});

    const auto read = expenses().expenseById(portfolio, expense.id);
    ASSERT_TRUE(read.isSuccess());
    ASSERT_TRUE(read.value().has_value());
    EXPECT_EQ(read.value()->target, ExpenseTargetSnapshot::property(listing));
    EXPECT_EQ(read.value()->originalAmountMinor, 4000);
    EXPECT_EQ(read.value()->expenseDate, lifecycleDate("2025-04-10"));

    const auto archived = expenses().archiveExpense(
        domain::ArchiveExpenseCommand{context("2025-04-02T10:00:00.000Z"), expense.id});
    ASSERT_TRUE(archived.isSuccess()) << archived.failure().code().toStdString();
    EXPECT_EQ(archived.value().archivedAt, scopeInstant("2025-04-02T10:00:00.000Z"));

    const QString before = dump();
    const auto edit =
        expenses().updateExpenseDetails(detailsCommand(expense, "2025-04-03T10:00:00.000Z"));
    ASSERT_TRUE(edit.isRejected());
    EXPECT_EQ(edit.failure(),
              domain::ExpenseFailure(ExpenseFailureKind::archived, "expense_archived", false));
    EXPECT_EQ(dump(), before);

    const auto again = expenses().archiveExpense(
        domain::ArchiveExpenseCommand{context("2025-04-04T10:00:00.000Z"), expense.id});
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value().archivedAt, scopeInstant("2025-04-02T10:00:00.000Z"));
    EXPECT_EQ(auditRows("expenseArchived", expense.id), 1);
    EXPECT_EQ(dump(), before);
}

TEST_F(ExpenseLifecycleTest, RefusedCreatesWriteNothing) {
    const DomainId listing = usdListing(QStringLiteral("Lake House"));
    const DomainId euroListing =
        scopes().createProperty(createCommand(QStringLiteral("Porto"))).value().id;
    const DomainId archivedCategory = builtInCategory("repairs");
    archive("expense_categories", archivedCategory);
    struct Case {
        const char* name;
        std::function<void(ExpenseDraft&)> change;
        ExpenseFailureKind kind;
        const char* code;
    };
    const Case cases[] = {
        {"service period without an end",
         [](ExpenseDraft& d) {
             d.servicePeriod =
                 domain::EffectiveDatePeriod(lifecycleDate("2025-04-01"), std::nullopt);
         },
         ExpenseFailureKind::conflict, "expense_conflict"},
        {"receipt one minor unit above the amount",
         [](ExpenseDraft& d) { d.receiptSelectionJson = receiptOf(3700, 301); },
         ExpenseFailureKind::invalidInput, "expense_invalid"},
        {"receipt one minor unit below the amount",
         [](ExpenseDraft& d) { d.receiptSelectionJson = receiptOf(3699, 300); },
         ExpenseFailureKind::invalidInput, "expense_invalid"},
        {"receipt text over 100000 characters",
         [](ExpenseDraft& d) { d.receiptSelectionJson = QString(100001, u' '); },
         ExpenseFailureKind::invalidInput, "expense_invalid"},
        {"one listing with a shared allocation",
         [](ExpenseDraft& d) { d.allocationState = ExpenseAllocationState::retainedShared; },
         ExpenseFailureKind::invalidInput, "expense_invalid"},
        {"portfolio created as committed",
         [](ExpenseDraft& d) {
             d.target = ExpenseTargetSnapshot::portfolio();
             d.allocationState = ExpenseAllocationState::committed;
         },
         ExpenseFailureKind::invalidInput, "expense_invalid"},
        {"portfolio without an allocation state",
         [](ExpenseDraft& d) { d.target = ExpenseTargetSnapshot::portfolio(); },
         ExpenseFailureKind::invalidInput, "expense_invalid"},
        {"source key of 241 characters", [](ExpenseDraft& d) { d.sourceKey = QString(241, u'k'); },
         ExpenseFailureKind::invalidInput, "expense_invalid"},
        {"import with a blank key and no fingerprint",
         [](ExpenseDraft& d) {
             d.sourceKind = domain::ExpenseSourceKind::import;
             d.sourceKey = QStringLiteral("  ");
         },
         ExpenseFailureKind::invalidInput, "expense_invalid"},
        {"upper-case fingerprint", [](ExpenseDraft& d) { d.sourceFingerprint = QString(64, u'A'); },
         ExpenseFailureKind::invalidInput, "expense_invalid"},
        {"vendor label of 161 characters",
         [](ExpenseDraft& d) { d.vendorLabel = QString(161, u'v'); },
         ExpenseFailureKind::invalidInput, "expense_invalid"},
        {"selected listing of another currency",
         [&](ExpenseDraft& d) {
             d.target = ExpenseTargetSnapshot::selectedProperties({listing, euroListing});
             d.allocationState = ExpenseAllocationState::required;
         },
         ExpenseFailureKind::invalidInput, "expense_target_invalid"},
        {"archived category", [&](ExpenseDraft& d) { d.categoryId = archivedCategory; },
         ExpenseFailureKind::notFound, "expense_category_not_found"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ExpenseDraft draft{.categoryId = builtInCategory("cleaning"),
                           .target = ExpenseTargetSnapshot::property(listing)};
        test.change(draft);
        const QStringList before = rowCounts();
        const auto result = expenses().createExpense(expenseCommand(draft));
        ASSERT_TRUE(result.isRejected());
        EXPECT_EQ(result.failure(), domain::ExpenseFailure(test.kind, test.code, false));
        EXPECT_EQ(rowCounts(), before);
    }
}

TEST_F(ExpenseLifecycleTest, CreatesAtTheBoundsAreStored) {
    const DomainId listing = usdListing(QStringLiteral("Lake House"));
    ExpenseDraft draft{.categoryId = builtInCategory("cleaning"),
                       .target = ExpenseTargetSnapshot::property(listing)};
    draft.receiptSelectionJson = receiptOf(3700, 300);
    draft.sourceKind = domain::ExpenseSourceKind::import;
    draft.sourceKey = QStringLiteral(" ") + QString(240, u'k') + QStringLiteral(" ");
    draft.servicePeriod =
        domain::EffectiveDatePeriod(lifecycleDate("2025-04-01"), lifecycleDate("2025-04-02"));
    const domain::ExpenseRecord expense = created(draft);
    EXPECT_EQ(expense.sourceKey, QString(240, u'k'));
    EXPECT_EQ(expense.receiptSelectionJson, draft.receiptSelectionJson);
    EXPECT_EQ(expense.servicePeriod, draft.servicePeriod);

    ExpenseDraft fingerprinted = draft;
    fingerprinted.sourceKey = std::nullopt;
    fingerprinted.receiptSelectionJson = std::nullopt;
    fingerprinted.sourceFingerprint = QString(64, u'a');
    EXPECT_EQ(created(fingerprinted).sourceFingerprint, QString(64, u'a'));
}

TEST_F(ExpenseLifecycleTest, UtilityServiceListsFollowTheirCategory) {
    const DomainId listing = usdListing(QStringLiteral("Lake House"));
    QList<DomainId> singles;
    for (const char* key :
         {"electricity", "water_sewer", "gas_heating", "internet", "waste", "television"}) {
        singles.append(builtInCategory(key));
    }
    while (singles.size() < 33) {
        const DomainId id = ids.next();
        ok(
            db().run("INSERT INTO expense_categories (id, portfolio_id, origin, built_in_key, "
                     "display_name, display_order, receipt_expectation, allowed_treatments_json, "
                     "created_at, updated_at, archived_at, is_utility_service) VALUES (?, ?, "
                     "'custom', NULL, ?, 500, 'optional', '[\"unreviewed\"]', ?, ?, NULL, 1)",
                     id.text(), portfolio.text(), QStringLiteral("Service %1").arg(singles.size()),
                     createdText, createdText));
        singles.append(id);
    }
    const DomainId archivedService = ids.next();
    ok(
        db().run("INSERT INTO expense_categories (id, portfolio_id, origin, built_in_key, "
                 "display_name, display_order, receipt_expectation, allowed_treatments_json, "
                 "created_at, updated_at, archived_at, is_utility_service) VALUES (?, ?, "
                 "'custom', NULL, 'Old service', 500, 'optional', '[\"unreviewed\"]', ?, ?, ?, 1)",
                 archivedService.text(), portfolio.text(), createdText, createdText, createdText));
    const DomainId bundle = builtInCategory("utility_bundle");
    const DomainId electricity = builtInCategory("electricity");
    const DomainId water = builtInCategory("water_sewer");
    const DomainId cleaning = builtInCategory("cleaning");

    struct Case {
        const char* name;
        DomainId category;
        QList<DomainId> services;
    };
    const Case refused[] = {
        {"bundle of 33 services", bundle, singles},
        {"repeated service", bundle, {electricity, water, electricity}},
        {"bundle listing itself", bundle, {electricity, bundle}},
        {"archived service", bundle, {electricity, archivedService}},
        {"single utility listing another category", electricity, {water}},
        {"single utility listing two", electricity, {electricity, water}},
        {"general category", cleaning, {cleaning}},
    };
    for (const Case& test : refused) {
        SCOPED_TRACE(test.name);
        const QStringList before = rowCounts();
        const auto result = expenses().createExpense(
            expenseCommand({.categoryId = test.category,
                            .target = ExpenseTargetSnapshot::property(listing),
                            .utilityServiceIds = test.services}));
        ASSERT_TRUE(result.isRejected());
        EXPECT_EQ(result.failure(), domain::ExpenseFailure(ExpenseFailureKind::invalidInput,
                                                           "utility_bill_services_invalid", false));
        EXPECT_EQ(rowCounts(), before);
    }

    // Thirty-two services in any order are stored sorted by id text.
    QList<DomainId> thirtyTwo = singles.mid(0, 32);
    std::reverse(thirtyTwo.begin(), thirtyTwo.end());
    const auto bill = created({.categoryId = bundle,
                               .target = ExpenseTargetSnapshot::property(listing),
                               .utilityServiceIds = thirtyTwo});
    QList<DomainId> sorted = thirtyTwo;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(bill.utilityServiceIds, sorted);
    QStringList texts;
    for (const DomainId& id : sorted) {
        texts.append(u'"' + id.text() + u'"');
    }
    EXPECT_EQ(query(QStringLiteral("SELECT utility_service_ids_json FROM expenses WHERE id = '%1'")
                        .arg(bill.id.text())
                        .toUtf8()),
              QStringList{u'[' + texts.join(u',') + u']'});

    const auto single = created({.categoryId = electricity,
                                 .target = ExpenseTargetSnapshot::property(listing),
                                 .utilityServiceIds = {electricity}});
    EXPECT_EQ(single.utilityServiceIds, QList<DomainId>{electricity});
}

TEST_F(ExpenseLifecycleTest, DetailUpdateKeepsOrReplacesByFlag) {
    const DomainId listing = usdListing(QStringLiteral("Lake House"));
    const DomainId electricity = builtInCategory("electricity");
    const domain::ExpenseRecord original =
        created({.categoryId = electricity,
                 .target = ExpenseTargetSnapshot::property(listing),
                 .utilityServiceIds = {electricity},
                 .utilityBillNumber = QStringLiteral("B-1"),
                 .paidInFullDate = QStringLiteral("2025-04-15")});

    // Without the flags the stored date and bill number stay, whatever the command carries;
    // without a service list the stored one stays.
    const auto kept = expenses().updateExpenseDetails(
        detailsCommand(original, "2025-04-05T08:00:00.000Z", lifecycleDate("2025-05-01"), false));
    ASSERT_TRUE(kept.isSuccess()) << kept.failure().code().toStdString();
    EXPECT_EQ(kept.value().paidInFullDate, lifecycleDate("2025-04-15"));
    EXPECT_EQ(kept.value().utilityBillNumber, QStringLiteral("B-1"));
    EXPECT_EQ(kept.value().utilityServiceIds, QList<DomainId>{electricity});
    EXPECT_EQ(kept.value().vendorLabel, QStringLiteral("Fresh Air"));
    EXPECT_EQ(kept.value().reviewState, domain::ExpenseReviewState::confirmed);
    EXPECT_EQ(kept.value().updatedAt, scopeInstant("2025-04-05T08:00:00.000Z"));
    EXPECT_EQ(kept.value().createdAt, original.createdAt);
    EXPECT_EQ(kept.value().authorityRevision, 1);

    // With the flag and no value the date is cleared.
    const auto cleared = expenses().updateExpenseDetails(
        detailsCommand(original, "2025-04-06T08:00:00.000Z", std::nullopt, true));
    ASSERT_TRUE(cleared.isSuccess());
    EXPECT_FALSE(cleared.value().paidInFullDate.has_value());

    // A service list that no longer fits the new category is refused before any write.
    const QString before = dump();
    const auto refused = expenses().updateExpenseDetails(
        detailsCommand(original, "2025-04-07T08:00:00.000Z", std::nullopt, false,
                       QList<DomainId>{builtInCategory("water_sewer")}));
    ASSERT_TRUE(refused.isRejected());
    EXPECT_EQ(refused.failure().code(), QStringLiteral("utility_bill_services_invalid"));
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(auditRows("expenseUpdated", original.id), 2);
}

TEST_F(ExpenseLifecycleTest, MalformedStoredCategoryIsAPersistenceFailureAndWritesNothing) {
    const DomainId listing = usdListing(QStringLiteral("Lake House"));
    const DomainId service = ids.next();
    ok(
        db().run("INSERT INTO expense_categories (id, portfolio_id, origin, built_in_key, "
                 "display_name, display_order, receipt_expectation, allowed_treatments_json, "
                 "created_at, updated_at, archived_at, is_utility_service) VALUES (?, ?, 'custom', "
                 "NULL, 'Solar', 500, 'optional', '[\"sunshine\"]', ?, ?, NULL, 1)",
                 service.text(), portfolio.text(), createdText, createdText));
    const QStringList before = rowCounts();
    const auto result =
        expenses().createExpense(expenseCommand({.categoryId = service,
                                                 .target = ExpenseTargetSnapshot::property(listing),
                                                 .utilityServiceIds = {service}}));
    ASSERT_TRUE(result.isRejected());
    EXPECT_EQ(result.failure(), domain::ExpenseFailure(ExpenseFailureKind::persistence,
                                                       "db_metadata_invalid", false));
    EXPECT_EQ(rowCounts(), before);
}

}  // namespace
}  // namespace corvel::data::testing
