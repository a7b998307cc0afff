#include "corvel_data/tests/tables/record_table_triggers_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using testing::TriggerAbortCase;
using testing::caseName;
using testing::importedStay;
using testing::RecordTableTriggerAborts;
using testing::stayLink;
using testing::threeNights;

const TriggerAbortCase importCases[] = {
    {"BatchFileHashChanged",
     {},
     "UPDATE import_batches SET file_hash = '{K64}' WHERE id = '{IB}'",
     "import_batch_provenance_immutable"},
    {"CommittedBatchReopened",
     {importedStay, stayLink, "UPDATE import_rows SET status = 'committed' WHERE id = '{IR}'",
      "UPDATE import_batches SET commit_status = 'committed', committed_at = '{T1}' WHERE id = "
      "'{IB}'"},
     "UPDATE import_batches SET commit_status = 'failed', committed_at = NULL WHERE id = '{IB}'",
     "import_batch_provenance_immutable"},
    {"CommitWithRowStillReady",
     {},
     "UPDATE import_batches SET commit_status = 'committed', committed_at = '{T1}' WHERE id = "
     "'{IB}'",
     "import_commit_incomplete"},
    {"CommitWithOnlySkippedRows",
     {"UPDATE import_rows SET status = 'skipped' WHERE id = '{IR}'"},
     "UPDATE import_batches SET commit_status = 'committed', committed_at = '{T1}' WHERE id = "
     "'{IB}'",
     "import_commit_incomplete"},
    {"CommitWithUnlinkedRow",
     {"UPDATE import_rows SET status = 'committed' WHERE id = '{IR}'"},
     "UPDATE import_batches SET commit_status = 'committed', committed_at = '{T1}' WHERE id = "
     "'{IB}'",
     "import_commit_incomplete"},
    {"RollbackWithLiveLink",
     {importedStay, stayLink, "UPDATE import_rows SET status = 'committed' WHERE id = '{IR}'",
      "UPDATE import_batches SET commit_status = 'committed', committed_at = '{T1}' WHERE id = "
      "'{IB}'",
      "UPDATE import_rows SET status = 'rolledBack' WHERE id = '{IR}'"},
     "UPDATE import_batches SET rollback_status = 'rolledBack', rolled_back_at = '{T1}' WHERE id "
     "= '{IB}'",
     "import_rollback_incomplete"},
    {"BatchDelete", {}, "DELETE FROM import_batches WHERE id = '{IB}'", "import_batch_immutable"},
    {"MappingOfArchivedProperty",
     {},
     "INSERT INTO import_listing_mappings VALUES ('{MP}', '{P}', 'airbnb_reservations_us_en', "
     "'listing-9', '{X}', 'confirmed', 'active', 1, 1, 'user', '{T0}', '{T0}', NULL)",
     "import_mapping_property_invalid"},
    {"MappingTouched",
     {"INSERT INTO import_listing_mappings VALUES ('{MP}', '{P}', 'airbnb_reservations_us_en', "
      "'listing-9', '{A}', 'confirmed', 'active', 1, 1, 'user', '{T0}', '{T0}', NULL)"},
     "UPDATE import_listing_mappings SET updated_at = '{T1}' WHERE id = '{MP}'",
     "import_mapping_history_immutable"},
    {"MappingDelete",
     {"INSERT INTO import_listing_mappings VALUES ('{MP}', '{P}', 'airbnb_reservations_us_en', "
      "'listing-9', '{A}', 'confirmed', 'active', 1, 1, 'user', '{T0}', '{T0}', NULL)"},
     "DELETE FROM import_listing_mappings WHERE id = '{MP}'",
     "import_mapping_archive_required"},
    {"RowWithArchivedMapping",
     {"INSERT INTO import_listing_mappings VALUES ('{MP}', '{P}', 'airbnb_reservations_us_en', "
      "'listing-9', '{A}', 'confirmed', 'archived', 1, 1, 'user', '{T0}', '{T0}', '{T1}')"},
     "INSERT INTO import_rows VALUES ('{R2}', '{IB}', 1, '{K64}', 'r:2', 'listing-9', '{MP}', "
     "'{A}', 'none', 'ready', NULL, NULL, NULL, NULL, NULL, NULL, NULL, '{T0}', '{T0}')",
     "import_row_mapping_invalid"},
    {"RowAmountChanged",
     {},
     "UPDATE import_rows SET gross_amount_minor = 1 WHERE id = '{IR}'",
     "import_row_provenance_immutable"},
    {"ResolvedRowPropertyChanged",
     {"INSERT INTO import_listing_mappings VALUES ('{MP}', '{P}', 'airbnb_reservations_us_en', "
      "'listing-9', '{A}', 'confirmed', 'active', 1, 1, 'user', '{T0}', '{T0}', NULL)",
      "INSERT INTO import_rows VALUES ('{R2}', '{IB}', 1, '{K64}', 'r:2', 'listing-9', NULL, "
      "NULL, 'none', 'mappingRequired', NULL, NULL, NULL, NULL, NULL, NULL, NULL, '{T0}', '{T0}')",
      "UPDATE import_rows SET status = 'ready', mapping_id = '{MP}', property_id = '{A}' WHERE id "
      "= '{R2}'"},
     "UPDATE import_rows SET property_id = '{B}' WHERE id = '{R2}'",
     "import_row_provenance_immutable"},
    {"RowDelete", {}, "DELETE FROM import_rows WHERE id = '{IR}'", "import_row_immutable"},
    {"LinkFromSkippedRow",
     {importedStay, "UPDATE import_rows SET status = 'skipped' WHERE id = '{IR}'"},
     stayLink,
     "import_link_source_invalid"},
    {"IncomeLinkWithStaleToken",
     {"INSERT INTO income_transactions VALUES ('{IT3}', '{P}', '{A}', NULL, '2024-05-03', NULL, "
      "NULL, 20000, 'USD', 'accommodation', 'import', 'row-1', NULL, '{IB}', 'confirmed', "
      "'{T0}', '{T1}', NULL)"},
     "INSERT INTO import_record_links VALUES ('{J}', '{P}', '{IB}', '{IR}', 'income', '{IT3}', "
     "'{T0}', 'link-1', '{T0}', NULL)",
     "import_link_record_invalid"},
    {"ExpenseLinkWithoutRevision",
     {"INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
      "original_currency_code, source_kind, source_key, import_link_key, receipt_expectation, "
      "review_state, treatment_kind, target_kind, target_ref_id, allocation_state, "
      "authority_revision, created_at, updated_at) VALUES ('{EX2}', '{P}', '{C}', '2024-03-01', "
      "700, 'USD', 'import', 'row-1', '{IB}', 'expected', 'pending', 'operating', 'property', "
      "'{A}', 'notRequired', 1, '{T0}', '{T0}')"},
     "INSERT INTO import_record_links VALUES ('{J}', '{P}', '{IB}', '{IR}', 'expense', '{EX2}', "
     "'{T0}', 'link-1', '{T0}', NULL)",
     "import_link_record_invalid"},
    {"LinkRollbackCleared",
     {importedStay, stayLink,
      "UPDATE import_record_links SET rolled_back_at = '{T1}' WHERE id = '{J}'"},
     "UPDATE import_record_links SET rolled_back_at = NULL WHERE id = '{J}'",
     "import_link_immutable"},
    {"LinkDelete",
     {importedStay, stayLink},
     "DELETE FROM import_record_links WHERE id = '{J}'",
     "import_link_immutable"},
};

INSTANTIATE_TEST_SUITE_P(Import, RecordTableTriggerAborts, ::testing::ValuesIn(importCases),
                         caseName);

const TriggerAbortCase expenseCases[] = {
    {"CategoryOriginChanged",
     {},
     "UPDATE expense_categories SET origin = 'custom', built_in_key = NULL WHERE id = '{C}'",
     "expense_category_identity_immutable"},
    {"BuiltInCategoryDelete",
     {},
     "DELETE FROM expense_categories WHERE id = '{C}'",
     "expense_category_archive_required"},
    {"UtilityFlagChanged",
     {},
     "UPDATE expense_categories SET is_utility_service = 0 WHERE id = '{CU}'",
     "utility_service_identity_immutable"},
    {"ExpenseInArchivedCategory",
     {},
     "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
     "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
     "target_kind, target_ref_id, allocation_state, authority_revision, created_at, updated_at) "
     "VALUES ('{EX2}', '{P}', '{CA}', '2024-03-01', 700, 'USD', 'manual', 'expected', 'pending', "
     "'operating', 'property', '{A}', 'notRequired', 1, '{T0}', '{T0}')",
     "expense_category_invalid"},
    {"ExpenseMovedToArchivedCategory",
     {},
     "UPDATE expenses SET category_id = '{CA}' WHERE id = '{EX}'",
     "expense_category_invalid"},
    {"ImportExpenseWithoutSourceIdentity",
     {},
     "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
     "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
     "target_kind, target_ref_id, allocation_state, authority_revision, created_at, updated_at) "
     "VALUES ('{EX2}', '{P}', '{C}', '2024-03-01', 700, 'USD', 'import', 'expected', 'pending', "
     "'operating', 'property', '{A}', 'notRequired', 1, '{T0}', '{T0}')",
     "expense_source_identity_required"},
    {"ExpenseOnPropertyOfOtherCurrency",
     {},
     "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
     "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
     "target_kind, target_ref_id, allocation_state, authority_revision, created_at, updated_at) "
     "VALUES ('{EX2}', '{P}', '{C}', '2024-03-01', 700, 'USD', 'manual', 'expected', 'pending', "
     "'operating', 'property', '{E}', 'notRequired', 1, '{T0}', '{T0}')",
     "expense_property_target_invalid"},
    {"ExpenseRetargetedToArchivedProperty",
     {},
     "UPDATE expenses SET target_ref_id = '{X}', authority_revision = 2 WHERE id = '{EX}'",
     "expense_property_target_invalid"},
    {"ExpenseOnArchivedGroup",
     {},
     "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
     "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
     "target_kind, target_ref_id, allocation_state, authority_revision, created_at, updated_at) "
     "VALUES ('{EX2}', '{P}', '{C}', '2024-03-01', 700, 'USD', 'manual', 'expected', 'pending', "
     "'operating', 'propertyGroup', '{GA}', 'retainedShared', 1, '{T0}', '{T0}')",
     "expense_group_target_invalid"},
    {"ExpenseOnArchivedPortfolio",
     {},
     "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
     "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
     "target_kind, target_ref_id, allocation_state, authority_revision, created_at, updated_at) "
     "VALUES ('{EX2}', '{P2}', '{C2}', '2024-03-01', 700, 'USD', 'manual', 'expected', 'pending', "
     "'operating', 'portfolio', NULL, 'retainedShared', 1, '{T0}', '{T0}')",
     "expense_portfolio_target_invalid"},
    {"ExpenseSelectionDuplicate",
     {},
     "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
     "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
     "target_kind, target_snapshot_json, allocation_state, authority_revision, created_at, "
     "updated_at) VALUES ('{EX2}', '{P}', '{C}', '2024-03-01', 700, 'USD', 'manual', 'expected', "
     "'pending', 'operating', 'selectedProperties', '[\"{A}\", \"{A}\"]', 'retainedShared', 1, "
     "'{T0}', '{T0}')",
     "expense_selection_duplicate"},
    {"ExpenseSelectionOfOtherCurrency",
     {},
     "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
     "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
     "target_kind, target_snapshot_json, allocation_state, authority_revision, created_at, "
     "updated_at) VALUES ('{EX2}', '{P}', '{C}', '2024-03-01', 700, 'USD', 'manual', 'expected', "
     "'pending', 'operating', 'selectedProperties', '[\"{A}\", \"{E}\"]', 'retainedShared', 1, "
     "'{T0}', '{T0}')",
     "expense_selection_target_invalid"},
    {"ArchivedExpenseRestored",
     {"UPDATE expenses SET archived_at = '{T1}' WHERE id = '{EX}'"},
     "UPDATE expenses SET archived_at = NULL WHERE id = '{EX}'",
     "expense_provenance_immutable"},
    {"RevisionRaisedWithoutAuthorityChange",
     {},
     "UPDATE expenses SET authority_revision = 2 WHERE id = '{EX}'",
     "expense_authority_revision_invalid"},
    {"AmountChangedWithoutRevision",
     {},
     "UPDATE expenses SET original_amount_minor = 5100 WHERE id = '{EX}'",
     "expense_authority_revision_invalid"},
    {"CommittedSplitNotInvalidated",
     {"INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
      "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
      "target_kind, target_ref_id, allocation_state, authority_revision, created_at, updated_at) "
      "VALUES ('{EX2}', '{P}', '{C}', '2024-03-01', 700, 'USD', 'manual', 'expected', 'pending', "
      "'operating', 'propertyGroup', '{G}', 'committed', 1, '{T0}', '{T0}')"},
     "UPDATE expenses SET original_amount_minor = 800, authority_revision = 2 WHERE id = '{EX2}'",
     "expense_allocation_replacement_required"},
    {"ExpenseDelete", {}, "DELETE FROM expenses WHERE id = '{EX}'", "expense_archive_required"},
    {"PaymentDateFebruaryThirtieth",
     {},
     "UPDATE expenses SET paid_in_full_date = '2024-02-30' WHERE id = '{EX}'",
     "expense_payment_date_invalid"},
    {"PaymentDateWithoutLeadingZero",
     {},
     "UPDATE expenses SET paid_in_full_date = '2024-3-01' WHERE id = '{EX}'",
     "expense_payment_date_invalid"},
    {"UtilityServicesObject",
     {},
     "UPDATE expenses SET utility_service_ids_json = '{\"a\": 1}' WHERE id = '{EX}'",
     "utility_bill_services_invalid"},
    {"UtilityServicesThirtyThree",
     {},
     "UPDATE expenses SET utility_service_ids_json = (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
     "SELECT i + 1 FROM n WHERE i < 33) SELECT json_group_array(i) FROM n) WHERE id = '{EX}'",
     "utility_bill_services_invalid"},
    {"UtilityServicesNotJsonOnInsert",
     {},
     "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
     "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
     "target_kind, target_ref_id, allocation_state, authority_revision, created_at, updated_at, "
     "utility_service_ids_json) VALUES ('{EX2}', '{P}', '{CU}', '2024-03-01', 700, 'USD', "
     "'manual', 'expected', 'pending', 'operating', 'property', '{A}', 'notRequired', 1, '{T0}', "
     "'{T0}', 'not json')",
     "utility_bill_services_invalid"},
    {"StayLinkUpdate",
     {"INSERT INTO expense_stay_links VALUES ('{V}', '{P}', '{EX}', '{S}', 'linked', 1, 1, "
      "'{CORR}', '{T0}')"},
     "UPDATE expense_stay_links SET state = 'unlinked'",
     "expense_stay_links_append_only"},
    {"StayLinkDelete",
     {"INSERT INTO expense_stay_links VALUES ('{V}', '{P}', '{EX}', '{S}', 'linked', 1, 1, "
      "'{CORR}', '{T0}')"},
     "DELETE FROM expense_stay_links",
     "expense_stay_links_append_only"},
};

INSTANTIATE_TEST_SUITE_P(Expense, RecordTableTriggerAborts, ::testing::ValuesIn(expenseCases),
                         caseName);

const TriggerAbortCase incomeCases[] = {
    {"StayInsertedComplete",
     {},
     "INSERT INTO stays VALUES ('{S2}', '{P}', '{A}', '2024-05-01', '2024-05-02', 100, 'USD', "
     "'manual', NULL, NULL, NULL, 'confirmed', 'complete', 'v1', '{T0}', '{T0}', NULL)",
     "stay_requires_atomic_staging"},
    {"StayOnPropertyOfOtherCurrency",
     {},
     "INSERT INTO stays VALUES ('{S2}', '{P}', '{E}', '2024-05-01', '2024-05-02', 100, 'USD', "
     "'manual', NULL, NULL, NULL, 'confirmed', 'incomplete', NULL, '{T0}', '{T0}', NULL)",
     "stay_property_invalid"},
    {"NightOnCheckOutDay",
     {},
     "INSERT INTO stay_nightly_values (id, stay_id, property_id, local_date, amount_minor, "
     "currency_code, provenance_state, provenance_version, created_at) VALUES ('{N1}', '{S}', "
     "'{A}', '2024-03-04', 10000, 'USD', 'userConfirmedExact', 'v1', '{T0}')",
     "nightly_stay_invalid"},
    {"IncomeOnArchivedProperty",
     {},
     "INSERT INTO income_transactions VALUES ('{IT3}', '{P}', '{X}', NULL, '2024-03-04', NULL, "
     "NULL, 100, 'USD', 'cleaningFee', 'manual', NULL, NULL, NULL, 'pending', '{T0}', '{T0}', "
     "NULL)",
     "income_property_invalid"},
    {"IncomeOnStayOfOtherProperty",
     {},
     "INSERT INTO income_transactions VALUES ('{IT3}', '{P}', '{B}', '{S}', '2024-03-04', NULL, "
     "NULL, 100, 'USD', 'cleaningFee', 'manual', NULL, NULL, NULL, 'pending', '{T0}', '{T0}', "
     "NULL)",
     "income_stay_invalid"},
    {"CompletedWithoutVersion",
     {},
     "UPDATE stays SET nightly_breakdown_state = 'complete' WHERE id = '{S}'",
     "nightly_version_required"},
    {"CompletedWithTwoOfThreeNights",
     {"INSERT INTO stay_nightly_values (id, stay_id, property_id, local_date, amount_minor, "
      "currency_code, provenance_state, provenance_version, created_at) VALUES ('{N1}', '{S}', "
      "'{A}', '2024-03-01', 15000, 'USD', 'userConfirmedExact', 'v1', '{T0}'), ('{N2}', '{S}', "
      "'{A}', '2024-03-02', 15000, 'USD', 'userConfirmedExact', 'v1', '{T0}')"},
     "UPDATE stays SET nightly_breakdown_state = 'complete', active_nightly_version = 'v1' WHERE "
     "id = '{S}'",
     "nightly_coverage_invalid"},
    // Same number of nights, moved by a day: the rows no longer cover the stay.
    {"CompleteStayMovedOffItsNights",
     {threeNights,
      "UPDATE stays SET nightly_breakdown_state = 'complete', active_nightly_version = 'v1' WHERE "
      "id = '{S}'"},
     "UPDATE stays SET check_in_date = '2024-03-02', check_out_date = '2024-03-05' WHERE id = "
     "'{S}'",
     "nightly_coverage_invalid"},
    {"CompletedWithUnavailableNight",
     {"INSERT INTO stay_nightly_values (id, stay_id, property_id, local_date, amount_minor, "
      "currency_code, provenance_state, provenance_version, created_at) VALUES ('{N1}', '{S}', "
      "'{A}', '2024-03-01', 15000, 'USD', 'userConfirmedExact', 'v1', '{T0}'), ('{N2}', '{S}', "
      "'{A}', '2024-03-02', 15000, 'USD', 'userConfirmedExact', 'v1', '{T0}'), ('{N3}', '{S}', "
      "'{A}', '2024-03-03', NULL, 'USD', 'incompleteUnavailable', 'v1', '{T0}')"},
     "UPDATE stays SET nightly_breakdown_state = 'complete', active_nightly_version = 'v1' WHERE "
     "id = '{S}'",
     "nightly_value_incomplete"},
    {"CompletedOneMinorUnitShort",
     {threeNights},
     "UPDATE stays SET nightly_breakdown_state = 'complete', active_nightly_version = 'v1', "
     "accommodation_amount_minor = 30001 WHERE id = '{S}'",
     "nightly_sum_mismatch"},
    {"StaySourceKeyChanged",
     {},
     "UPDATE stays SET source_key = 'other' WHERE id = '{S}'",
     "stay_identity_immutable"},
    {"NightlyValueUpdate",
     {threeNights},
     "UPDATE stay_nightly_values SET amount_minor = 1 WHERE id = '{N1}'",
     "nightly_values_append_only"},
    {"NightlyValueDelete",
     {threeNights},
     "DELETE FROM stay_nightly_values WHERE id = '{N1}'",
     "nightly_values_append_only"},
    {"IncomeCurrencyChanged",
     {},
     "UPDATE income_transactions SET currency_code = 'EUR' WHERE id = '{IT}'",
     "income_history_immutable"},
    {"IncomeStayChangedOutsideRepair",
     {},
     "UPDATE income_transactions SET stay_id = '{S}' WHERE id = '{IT2}'",
     "income_history_immutable"},
    {"StayDelete", {}, "DELETE FROM stays WHERE id = '{S}'", "stay_archive_required"},
    {"IncomeDelete",
     {},
     "DELETE FROM income_transactions WHERE id = '{IT}'",
     "income_archive_required"},
    {"AdjustmentOfAnAdjustment",
     {"INSERT INTO income_transactions VALUES ('{ADJ}', '{P}', '{A}', '{S}', '2024-03-05', NULL, "
      "NULL, -1000, 'USD', 'accommodation', 'manual', NULL, NULL, NULL, 'confirmed', '{T0}', "
      "'{T0}', NULL)",
      "INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, entry_kind, "
      "adjusts_transaction_id, updated_at) VALUES ('{ADJ}', '{P}', 'adjustment', '{IT}', '{T0}')"},
     "INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, entry_kind, "
     "adjusts_transaction_id, updated_at) VALUES ('{IT2}', '{P}', 'refund', '{ADJ}', '{T0}')",
     "income_adjustment_target_invalid"},
    {"AdjustmentRetargetedToMissingTransaction",
     {"INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, entry_kind, "
      "adjusts_transaction_id, updated_at) VALUES ('{IT2}', '{P}', 'refund', '{IT}', '{T0}')"},
     "UPDATE income_record_extensions SET adjusts_transaction_id = '{F}' WHERE "
     "income_transaction_id = '{IT2}'",
     "income_adjustment_target_invalid"},
    {"DuplicateMarkedOnTransactionWithStay",
     {},
     "INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, updated_at, "
     "duplicated_from_transaction_id) VALUES ('{IT}', '{P}', '{T0}', '{IT2}')",
     "income_duplicate_target_invalid"},
    {"DuplicateOfItself",
     {"INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, updated_at) "
      "VALUES ('{IT2}', '{P}', '{T0}')"},
     "UPDATE income_record_extensions SET duplicated_from_transaction_id = '{IT2}' WHERE "
     "income_transaction_id = '{IT2}'",
     "income_duplicate_target_invalid"},
    {"AdjustmentNightOutsideTheStay",
     {"INSERT INTO income_transactions VALUES ('{ADJ}', '{P}', '{A}', '{S}', '2024-03-05', NULL, "
      "NULL, -1000, 'USD', 'accommodation', 'manual', NULL, NULL, NULL, 'confirmed', '{T0}', "
      "'{T0}', NULL)",
      "INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, entry_kind, "
      "adjusts_transaction_id, updated_at) VALUES ('{ADJ}', '{P}', 'adjustment', '{IT}', '{T0}')"},
     "INSERT INTO income_adjustment_nightly_values (id, adjustment_transaction_id, "
     "original_stay_id, property_id, local_date, amount_minor, currency_code, provenance_state, "
     "provenance_version, created_at) VALUES ('{V}', '{ADJ}', '{S}', '{A}', '2024-03-04', -1000, "
     "'USD', 'userConfirmedExact', 'a1', '{T0}')",
     "income_adjustment_nightly_target_invalid"},
    {"AdjustmentNightUpdate",
     {"INSERT INTO income_transactions VALUES ('{ADJ}', '{P}', '{A}', '{S}', '2024-03-05', NULL, "
      "NULL, -1000, 'USD', 'accommodation', 'manual', NULL, NULL, NULL, 'confirmed', '{T0}', "
      "'{T0}', NULL)",
      "INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, entry_kind, "
      "adjusts_transaction_id, updated_at) VALUES ('{ADJ}', '{P}', 'adjustment', '{IT}', '{T0}')",
      "INSERT INTO income_adjustment_nightly_values (id, adjustment_transaction_id, "
      "original_stay_id, property_id, local_date, amount_minor, currency_code, provenance_state, "
      "provenance_version, created_at) VALUES ('{V}', '{ADJ}', '{S}', '{A}', '2024-03-03', "
      "-1000, 'USD', 'userConfirmedExact', 'a1', '{T0}')"},
     "UPDATE income_adjustment_nightly_values SET amount_minor = -900",
     "income_adjustment_nightly_immutable"},
    {"OperationReceiptDelete",
     {"INSERT INTO income_operation_receipts VALUES ('{H64}', '{P}', '{CORR}', 'edit', '{K64}', "
      "2, '{CORR}', '{T0}')"},
     "DELETE FROM income_operation_receipts",
     "income_operation_receipt_immutable"},
};

INSTANTIATE_TEST_SUITE_P(IncomeAndStay, RecordTableTriggerAborts, ::testing::ValuesIn(incomeCases),
                         caseName);

}  // namespace
}  // namespace corvel::data
