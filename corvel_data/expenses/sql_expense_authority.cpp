// Replacing the authority of an expense (amount, currency, target, allocation state) in two
// steps: a preview token, then the replacement under the revision and token the caller saw.

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/expenses/expense_repository_support.h"
#include "corvel_data/expenses/sql_expense_repository.h"

#include <QStringList>

namespace corvel::data {

using domain::ExpenseAllocationState;
using domain::ExpenseFailureKind;
using domain::ExpenseRecord;
using domain::ExpenseTargetSnapshot;

namespace {

// The proposed authority, as both commands carry it.
struct AuthorityProposal {
    std::int64_t amountMinor;
    const QString& currencyCode;
    const ExpenseTargetSnapshot& target;
    ExpenseAllocationState allocationState;
};

// `_previewToken`: binds the expense, its revision and exactly the proposal. Any authority
// change raises the revision, so a token goes stale with it.
QString authorityPreviewToken(const ExpenseRecord& stored, const AuthorityProposal& proposal) {
    const QStringList parts{
        stored.id.text(),
        QString::number(stored.authorityRevision),
        QString::number(proposal.amountMinor),
        proposal.currencyCode,
        base::enumText(proposal.target.kind()),
        proposal.target.id() ? proposal.target.id()->text() : QString(),
        expense_support::targetJson(proposal.target).value_or(QString()),
        base::enumText(proposal.allocationState),
    };
    return base::Sha256::hexDigest(parts.join(u'|').toUtf8());
}

// `_authorityChanged`: the allocation state alone is no change.
bool authorityChanged(const ExpenseRecord& stored, const AuthorityProposal& proposal) {
    return proposal.amountMinor != stored.originalAmountMinor ||
           proposal.currencyCode != stored.originalCurrencyCode ||
           proposal.target.kind() != stored.target.kind() ||
           proposal.target.id() != stored.target.id() ||
           expense_support::targetJson(proposal.target) !=
               expense_support::targetJson(stored.target);
}

bool authorityValid(sqlite::Connection& connection, const domain::DomainId& portfolioId,
                    const AuthorityProposal& proposal) {
    return expense_support::validAuthority(proposal.amountMinor, proposal.currencyCode,
                                           proposal.target, proposal.allocationState) &&
           expense_support::validTarget(connection, portfolioId, proposal.target,
                                        proposal.currencyCode);
}

}  // namespace

SqlExpenseRepository::Result<domain::ExpenseAuthorityPreview>
SqlExpenseRepository::previewAuthorityChange(
    const domain::PreviewExpenseAuthorityChangeCommand& command) const {
    using Preview = domain::ExpenseAuthorityPreview;
    return expense_support::runRead<Preview>([&]() -> expense_support::Step<Preview> {
        const auto stored =
            expense_support::expense(*connection_, command.portfolioId, command.expenseId);
        if (!stored) {
            return expense_support::reject(ExpenseFailureKind::notFound, "expense_not_found");
        }
        if (stored->archivedAt) {
            return expense_support::reject(ExpenseFailureKind::archived, "expense_archived");
        }
        const AuthorityProposal proposal{command.originalAmountMinor, command.originalCurrencyCode,
                                         command.target, command.allocationState};
        if (!authorityValid(*connection_, command.portfolioId, proposal)) {
            return expense_support::reject(ExpenseFailureKind::invalidInput,
                                           "expense_authority_invalid");
        }
        if (!authorityChanged(*stored, proposal)) {
            return expense_support::reject(ExpenseFailureKind::invalidInput,
                                           "expense_authority_noop");
        }
        return Preview{authorityPreviewToken(*stored, proposal)};
    });
}

SqlExpenseRepository::Result<ExpenseRecord> SqlExpenseRepository::replaceAuthority(
    const domain::ReplaceExpenseAuthorityCommand& command) {
    const domain::ExpenseMutationContext& context = command.context;
    return expense_support::runWrite<
        ExpenseRecord>(*connection_, [&]() -> expense_support::Step<ExpenseRecord> {
        const auto stored =
            expense_support::expense(*connection_, context.portfolioId, command.expenseId);
        if (!stored) {
            return expense_support::reject(ExpenseFailureKind::notFound, "expense_not_found");
        }
        if (stored->archivedAt) {
            return expense_support::reject(ExpenseFailureKind::archived, "expense_archived");
        }
        if (stored->authorityRevision != command.expectedAuthorityRevision) {
            return expense_support::reject(ExpenseFailureKind::conflict,
                                           "expense_authority_revision_conflict");
        }
        const AuthorityProposal proposal{command.originalAmountMinor, command.originalCurrencyCode,
                                         command.target, command.allocationState};
        if (!authorityValid(*connection_, context.portfolioId, proposal)) {
            return expense_support::reject(ExpenseFailureKind::invalidInput,
                                           "expense_authority_invalid");
        }
        if (!authorityChanged(*stored, proposal)) {
            return expense_support::reject(ExpenseFailureKind::invalidInput,
                                           "expense_authority_noop");
        }
        if (authorityPreviewToken(*stored, proposal) != command.previewToken) {
            return expense_support::reject(ExpenseFailureKind::conflict,
                                           "expense_authority_preview_stale");
        }
        // A committed allocation belongs to the old authority; the new one needs a new one.
        if (stored->allocationState == ExpenseAllocationState::committed &&
            proposal.allocationState != ExpenseAllocationState::required) {
            return expense_support::reject(ExpenseFailureKind::allocationReplacementRequired,
                                           "expense_allocation_replacement_required");
        }
        expense_support::need(connection_->run(
            "UPDATE expenses SET original_amount_minor = ?, original_currency_code = ?, "
            "target_kind = ?, target_ref_id = ?, target_snapshot_json = ?, allocation_state = ?, "
            "authority_revision = authority_revision + 1, updated_at = ? WHERE portfolio_id = ? "
            "AND id = ? AND authority_revision = ? AND archived_at IS NULL",
            proposal.amountMinor, proposal.currencyCode, base::enumText(proposal.target.kind()),
            proposal.target.id() ? std::optional(proposal.target.id()->text()) : std::nullopt,
            expense_support::targetJson(proposal.target), base::enumText(proposal.allocationState),
            expense_support::stampOf(context.occurredAt), context.portfolioId.text(),
            command.expenseId.text(), command.expectedAuthorityRevision));
        if (connection_->changes() != 1) {
            return expense_support::reject(ExpenseFailureKind::conflict,
                                           "expense_authority_revision_conflict");
        }
        expense_support::appendAudit(
            *connection_, *idGenerator_, context, command.expenseId,
            expense_support::AuditEntry{domain::AuditActionKind::expenseAuthorityReplaced,
                                        "expense", "authority_replace", std::nullopt,
                                        base::enumText(proposal.target.kind())});
        return expense_support::expenseReadBack(*connection_, context.portfolioId,
                                                command.expenseId);
    });
}

}  // namespace corvel::data
