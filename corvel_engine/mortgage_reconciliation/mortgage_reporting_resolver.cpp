#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_resolver.h"

#include "corvel_engine/mortgage_reconciliation/mortgage_period_set.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_amounts.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

namespace corvel::engine {

namespace {

using ResolverSchedules = QHash<domain::DomainId, QList<MortgageReportingCostPortion>>;
using ResolverSources = QSet<domain::DomainId>;
constexpr qsizetype resolverMaximumPortions = 2400;

// The kept records of one key.
struct ResolverBucket {
    QList<MortgageReportingPeriod> expected;
    QList<MortgageReportingPayment> payments;
    QList<MortgageReportingAnnualConfirmation> confirmations;
    QList<MortgageReportingNoCostPeriod> noCostPeriods;
    QList<MortgageReportingEstimate> estimates;
};

bool resolverSpans(const MortgageReportingPeriod& period, const MortgageReportingPeriod& range) {
    return !(range.start() < period.start()) && !(period.end() < range.end());
}

QString resolverAnnualIdentity(const MortgageReportingAnnualConfirmation& c) {
    return c.sourceId().text() + u':' + c.period().start().text() + u':' + c.period().end().text();
}

QString resolverMarker(const MortgageReportingAnnualConfirmation& c) {
    return resolverAnnualIdentity(c) + u':' + QString::number(c.sourceRevision());
}

QString resolverPaymentIdentity(const MortgageReportingPayment& payment) {
    return payment.paymentIdentity() ? payment.paymentIdentity()->text()
                                     : payment.sourceId().text();
}

bool resolverSamePayment(const MortgageReportingPayment& kept,
                         const MortgageReportingPayment& other) {
    return kept.paymentDate() == other.paymentDate() && kept.amountMinor() == other.amountMinor() &&
           kept.allocatedMinor() == other.allocatedMinor() &&
           kept.allocationVersion() == other.allocationVersion() &&
           (kept.sourceId() != other.sourceId() || kept.sourceRevision() == other.sourceRevision());
}

bool resolverSameAnnual(const MortgageReportingAnnualConfirmation& representative,
                        const MortgageReportingAnnualConfirmation& later) {
    if (representative.sourceRevision() != later.sourceRevision() ||
        representative.currentSourceRevision() != later.currentSourceRevision() ||
        representative.amountMinor() != later.amountMinor() ||
        representative.allocatedMinor() != later.allocatedMinor() ||
        representative.allocationVersion() != later.allocationVersion() ||
        representative.active() != later.active() ||
        representative.confirmationId() != later.confirmationId() ||
        representative.supersedes().size() != later.supersedes().size()) {
        return false;
    }
    return std::ranges::all_of(representative.supersedes(), [&](const domain::DomainId& id) {
        return later.supersedes().contains(id);
    });
}

MortgageReportingAnnualConfirmation resolverAsConfirmation(const MortgageReportingNoCostPeriod& n) {
    return MortgageReportingAnnualConfirmation(n.sourceId(), n.sourceRevision(),
                                               n.currentSourceRevision(), n.key(), n.period(), 0, 0,
                                               n.active(), n.confirmationId(), n.supersedes());
}

// The resolution of one key.
class ResolverGroup {
public:
    ResolverGroup(const MortgageReportingKey& key, ResolverBucket bucket,
                  const MortgageReportingPeriod& range, const ResolverSchedules& schedules)
        : key_(key), bucket_(std::move(bucket)), range_(range), schedules_(schedules) {}

    MortgageReportingGroup resolve();

private:
    void raise(MortgageReportingIssueCode code, QList<domain::DomainId> sources = {}) {
        issues_.append(MortgageReportingIssue(code, std::move(sources)));
    }
    void expectCoverage();
    void deduplicatePayments();
    void selectCandidates();
    std::optional<ResolverSources> supersededSources(qsizetype index, QSet<QString> visited) const;
    bool supersessionCycle(qsizetype candidate) const;
    void checkSupersession();
    bool canAttribute(const MortgageReportingAnnualConfirmation& c) const;
    QList<domain::DomainId> paymentsWithin(const MortgageReportingPeriod& period) const;

    const MortgageReportingKey& key_;
    ResolverBucket bucket_;
    const MortgageReportingPeriod& range_;
    const ResolverSchedules& schedules_;
    QList<MortgageReportingIssue> issues_;
    QList<MortgageReportingPeriod> expected_;
    QList<MortgageReportingPayment> deduplicated_;
    bool paymentConflict_ = false;
    // Every confirmation, the no-cost periods appended as confirmations of amount 0.
    QList<MortgageReportingAnnualConfirmation> all_;
    QSet<QString> noCostMarkers_;
    QHash<domain::DomainId, QList<qsizetype>> byConfirmationId_;
    // Indices into all_ of the representatives, and their replaced sources.
    QList<qsizetype> candidates_;
    QList<std::optional<ResolverSources>> replaced_;
    QSet<QString> conflicting_;
    QSet<QString> replacedIdentities_;
    QSet<QString> invalid_;
};

void ResolverGroup::expectCoverage() {
    expected_ = bucket_.expected;
    if (!expected_.isEmpty()) {
        return;
    }
    const bool confirmed = std::ranges::any_of(bucket_.confirmations, [&](const auto& c) {
        return c.isCurrent() && c.amountMinor() && resolverSpans(c.period(), range_);
    });
    const bool reviewed = std::ranges::any_of(bucket_.noCostPeriods, [&](const auto& n) {
        return n.active() && n.sourceRevision() == n.currentSourceRevision() &&
               resolverSpans(n.period(), range_);
    });
    if (!confirmed && !reviewed) {
        raise(MortgageReportingIssueCode::missingExpectedCoverage);
    }
    expected_ = {range_};
}

void ResolverGroup::deduplicatePayments() {
    QHash<QString, qsizetype> kept;
    QSet<QString> conflictingIdentities;
    QList<qsizetype> order;
    for (qsizetype i = 0; i < bucket_.payments.size(); ++i) {
        const MortgageReportingPayment& payment = bucket_.payments[i];
        const QString identity = resolverPaymentIdentity(payment);
        const auto found = kept.constFind(identity);
        if (found == kept.cend()) {
            kept.insert(identity, i);
            order.append(i);
            continue;
        }
        const MortgageReportingPayment& first = bucket_.payments[*found];
        if (!resolverSamePayment(first, payment)) {
            conflictingIdentities.insert(identity);
            raise(MortgageReportingIssueCode::conflictingPaymentEvidence,
                  {first.sourceId(), payment.sourceId()});
        }
    }
    paymentConflict_ = !conflictingIdentities.isEmpty();
    for (qsizetype i : order) {
        if (!conflictingIdentities.contains(resolverPaymentIdentity(bucket_.payments[i]))) {
            deduplicated_.append(bucket_.payments[i]);
        }
    }
    // Payments of one date and statement keep the order of their identity texts.
    std::stable_sort(deduplicated_.begin(), deduplicated_.end(),
                     [](const MortgageReportingPayment& a, const MortgageReportingPayment& b) {
                         if (a.paymentDate() != b.paymentDate()) {
                             return a.paymentDate() < b.paymentDate();
                         }
                         if (a.sourceId() != b.sourceId()) {
                             return a.sourceId().text() < b.sourceId().text();
                         }
                         return resolverPaymentIdentity(a) < resolverPaymentIdentity(b);
                     });
}

void ResolverGroup::selectCandidates() {
    all_ = bucket_.confirmations;
    for (const MortgageReportingNoCostPeriod& noCost : bucket_.noCostPeriods) {
        all_.append(resolverAsConfirmation(noCost));
        noCostMarkers_.insert(resolverMarker(all_.last()));
    }
    // Identity groups in order of first appearance.
    QList<QString> identities;
    QHash<QString, QList<qsizetype>> members;
    for (qsizetype i = 0; i < all_.size(); ++i) {
        const QString identity = resolverAnnualIdentity(all_[i]);
        auto found = members.find(identity);
        if (found == members.end()) {
            identities.append(identity);
            members.insert(identity, {i});
        } else {
            found->append(i);
        }
    }
    QHash<QString, qsizetype> representatives;
    for (const QString& identity : identities) {
        const QList<qsizetype>& group = members[identity];
        const auto first = std::ranges::find_if(group, [&](qsizetype i) {
            return all_[i].sourceRevision() == all_[i].currentSourceRevision();
        });
        const bool oneRevision =
            first != group.end() && std::ranges::all_of(group, [&](qsizetype i) {
                return all_[i].currentSourceRevision() == all_[*first].currentSourceRevision();
            });
        for (qsizetype i : group) {
            const MortgageReportingAnnualConfirmation& c = all_[i];
            if (oneRevision && !c.active() &&
                c.sourceRevision() < all_[*first].currentSourceRevision()) {
                continue;
            }
            const auto representative = representatives.constFind(identity);
            if (representative == representatives.cend()) {
                representatives.insert(identity, i);
                candidates_.append(i);
            } else if (!resolverSameAnnual(all_[*representative], c)) {
                conflicting_.insert(identity);
                raise(MortgageReportingIssueCode::conflictingSourceVersions, {c.sourceId()});
            }
        }
    }
    for (qsizetype i = 0; i < all_.size(); ++i) {
        byConfirmationId_[all_[i].confirmationId()].append(i);
    }
    for (qsizetype candidate : candidates_) {
        replaced_.append(supersededSources(candidate, {}));
    }
}

std::optional<ResolverSources> ResolverGroup::supersededSources(qsizetype index,
                                                                QSet<QString> visited) const {
    const MortgageReportingAnnualConfirmation& c = all_[index];
    if (visited.contains(c.confirmationId().text())) {
        return std::nullopt;
    }
    visited.insert(c.confirmationId().text());
    if (byConfirmationId_.value(c.confirmationId()).size() != 1) {
        return std::nullopt;
    }
    const QSet<domain::DomainId> distinct(c.supersedes().cbegin(), c.supersedes().cend());
    if (distinct.size() != c.supersedes().size()) {
        return std::nullopt;
    }
    ResolverSources result;
    for (const domain::DomainId& id : c.supersedes()) {
        const QList<qsizetype> holders = byConfirmationId_.value(id);
        if (holders.size() != 1 || id == c.confirmationId()) {
            return std::nullopt;
        }
        const MortgageReportingAnnualConfirmation& r = all_[holders.first()];
        if (r.key() != c.key() || r.period() != c.period()) {
            return std::nullopt;
        }
        if (r.sourceId() != c.sourceId()) {
            result.insert(r.sourceId());
            continue;
        }
        if (r.active() || r.sourceRevision() >= c.sourceRevision() ||
            r.currentSourceRevision() != c.currentSourceRevision()) {
            return std::nullopt;
        }
        const std::optional<ResolverSources> inherited =
            supersededSources(holders.first(), visited);
        if (!inherited) {
            return std::nullopt;
        }
        result.unite(*inherited);
    }
    return result;
}

bool ResolverGroup::supersessionCycle(qsizetype candidate) const {
    const MortgageReportingPeriod& span = all_[candidates_[candidate]].period();
    const std::function<bool(qsizetype, QSet<domain::DomainId>)> visit =
        [&](qsizetype x, QSet<domain::DomainId> visited) {
            const MortgageReportingAnnualConfirmation& c = all_[candidates_[x]];
            if (visited.contains(c.sourceId())) {
                return true;
            }
            visited.insert(c.sourceId());
            if (!replaced_[x]) {
                return false;
            }
            for (const domain::DomainId& source : *replaced_[x]) {
                for (qsizetype y = 0; y < candidates_.size(); ++y) {
                    const MortgageReportingAnnualConfirmation& next = all_[candidates_[y]];
                    if (next.sourceId() == source && next.period() == span) {
                        if (visit(y, visited)) {
                            return true;
                        }
                        break;
                    }
                }
            }
            return false;
        };
    return visit(candidate, {});
}

void ResolverGroup::checkSupersession() {
    for (qsizetype x = 0; x < candidates_.size(); ++x) {
        const MortgageReportingAnnualConfirmation& c = all_[candidates_[x]];
        if (!c.isCurrent() || !c.amountMinor()) {
            continue;
        }
        const std::optional<ResolverSources>& sources = replaced_[x];
        if (sources && sources->isEmpty()) {
            continue;
        }
        QList<qsizetype> matched;
        if (sources) {
            for (qsizetype y = 0; y < candidates_.size(); ++y) {
                const MortgageReportingAnnualConfirmation& other = all_[candidates_[y]];
                if (sources->contains(other.sourceId()) && other.period() == c.period()) {
                    matched.append(y);
                }
            }
        }
        const QString identity = resolverAnnualIdentity(c);
        const bool accepted = sources && matched.size() == sources->size() &&
                              !sources->contains(c.sourceId()) &&
                              !conflicting_.contains(identity) && !supersessionCycle(x);
        if (accepted) {
            for (qsizetype y : matched) {
                replacedIdentities_.insert(resolverAnnualIdentity(all_[candidates_[y]]));
            }
            continue;
        }
        invalid_.insert(identity);
        QList<domain::DomainId> ids{c.sourceId()};
        if (sources) {
            ids.append(QList<domain::DomainId>(sources->cbegin(), sources->cend()));
        }
        raise(MortgageReportingIssueCode::invalidSupersession, std::move(ids));
    }
}

bool ResolverGroup::canAttribute(const MortgageReportingAnnualConfirmation& c) const {
    const auto schedule = schedules_.constFind(c.confirmationId());
    if (schedule == schedules_.cend()) {
        return range_.containsPeriod(c.period()) &&
               mortgage_period_set::gaps({c.period()}, expected_).isEmpty();
    }
    if (c.key().category() == domain::MortgageCostCategory::interest || schedule->isEmpty() ||
        schedule->size() > resolverMaximumPortions) {
        return false;
    }
    QList<MortgageReportingCostPortion> portions = *schedule;
    std::stable_sort(portions.begin(), portions.end(), [](const auto& a, const auto& b) {
        return a.period().start() < b.period().start();
    });
    std::int64_t expectedStart = mortgage_period_set::epochDay(c.period().start());
    base::BigInteger total(0);
    for (const MortgageReportingCostPortion& portion : portions) {
        const MortgageReportingPeriod& part = portion.period();
        if (mortgage_period_set::epochDay(part.start()) != expectedStart ||
            !c.period().containsPeriod(part)) {
            return false;
        }
        total += base::BigInteger(portion.amountMinor());
        expectedStart = mortgage_period_set::epochDay(part.end()) + 1;
        const bool outside = part.end() < range_.start() || range_.end() < part.start();
        if (!outside && !range_.containsPeriod(part)) {
            return false;
        }
    }
    if (portions.last().period().end() != c.period().end() || !c.amountMinor() ||
        total != base::BigInteger(*c.amountMinor())) {
        return false;
    }
    const std::optional<MortgageReportingPeriod> inside = c.period().intersection(range_);
    return !inside || mortgage_period_set::gaps({*inside}, expected_).isEmpty();
}

QList<domain::DomainId> ResolverGroup::paymentsWithin(const MortgageReportingPeriod& period) const {
    QList<domain::DomainId> ids;
    auto it = std::ranges::lower_bound(deduplicated_, period.start(), std::less<>(),
                                       &MortgageReportingPayment::paymentDate);
    for (; it != deduplicated_.cend() && !(period.end() < it->paymentDate()); ++it) {
        ids.append(it->sourceId());
    }
    return ids;
}

MortgageReportingGroup ResolverGroup::resolve() {
    expectCoverage();
    deduplicatePayments();
    selectCandidates();
    checkSupersession();

    QList<qsizetype> attributable;
    QList<qsizetype> partial;
    for (qsizetype candidate : candidates_) {
        const MortgageReportingAnnualConfirmation& c = all_[candidate];
        const QString identity = resolverAnnualIdentity(c);
        if (replacedIdentities_.contains(identity) || conflicting_.contains(identity) ||
            invalid_.contains(identity)) {
            continue;
        }
        if (!c.isCurrent()) {
            raise(MortgageReportingIssueCode::sourceInvalidated, {c.sourceId()});
        } else if (!c.amountMinor()) {
            raise(MortgageReportingIssueCode::unknownAmount, {c.sourceId()});
        } else if (canAttribute(c)) {
            attributable.append(candidate);
        } else {
            partial.append(candidate);
            raise(MortgageReportingIssueCode::partialSourceAttributionRequired, {c.sourceId()});
        }
    }

    QList<qsizetype> overlapCheck = attributable;
    if (std::ranges::any_of(attributable, [&](qsizetype i) {
            return schedules_.contains(all_[i].confirmationId());
        })) {
        overlapCheck.append(partial);
    }
    QSet<QString> overlapping;
    for (qsizetype i = 0; i < overlapCheck.size(); ++i) {
        for (qsizetype j = i + 1; j < overlapCheck.size(); ++j) {
            const MortgageReportingAnnualConfirmation& a = all_[overlapCheck[i]];
            const MortgageReportingAnnualConfirmation& b = all_[overlapCheck[j]];
            if (a.period().overlaps(b.period())) {
                overlapping.insert(resolverAnnualIdentity(a));
                overlapping.insert(resolverAnnualIdentity(b));
                raise(MortgageReportingIssueCode::overlappingFinalSources,
                      {a.sourceId(), b.sourceId()});
            }
        }
    }
    QList<qsizetype> kept;
    for (qsizetype i : attributable) {
        if (!overlapping.contains(resolverAnnualIdentity(all_[i]))) {
            kept.append(i);
        }
    }
    std::ranges::stable_sort(kept, [&](qsizetype a, qsizetype b) {
        return all_[a].period().start() < all_[b].period().start();
    });

    QList<MortgageReportingPiece> pieces;
    QList<MortgageReportingPeriod> keptPeriods;
    for (qsizetype i : kept) {
        const MortgageReportingAnnualConfirmation& c = all_[i];
        keptPeriods.append(c.period());
        const auto schedule = schedules_.constFind(c.confirmationId());
        if (schedule == schedules_.cend()) {
            pieces.append(MortgageReportingPiece{
                .kind = noCostMarkers_.contains(resolverMarker(c))
                            ? MortgageReportingPieceKind::reviewedNoCost
                            : MortgageReportingPieceKind::annualConfirmation,
                .sourceId = c.sourceId(),
                .sourceRevision = c.sourceRevision(),
                .amountMinor = c.amountMinor(),
                .allocatedMinor = c.allocatedMinor(),
                .allocationVersion = c.allocationVersion(),
                .period = c.period(),
                .confirmationId = c.confirmationId(),
                .replacedPaymentIds = paymentsWithin(c.period()),
            });
            continue;
        }
        for (const MortgageReportingCostPortion& portion : *schedule) {
            if (!portion.period().overlaps(range_)) {
                continue;
            }
            pieces.append(MortgageReportingPiece{
                .kind = MortgageReportingPieceKind::annualConfirmation,
                .sourceId = c.sourceId(),
                .sourceRevision = c.sourceRevision(),
                .amountMinor = portion.amountMinor(),
                .allocatedMinor = portion.allocatedMinor(),
                .allocationVersion = portion.allocationVersion(),
                .period = portion.period(),
                .confirmationId = c.confirmationId(),
                .isScheduledCost = true,
                .replacedPaymentIds = paymentsWithin(portion.period()),
            });
        }
    }
    // Kept confirmations are ordered and never overlap: the last one starting on or before a
    // date is the only one that can contain it.
    for (const MortgageReportingPayment& payment : deduplicated_) {
        auto after = std::ranges::upper_bound(keptPeriods, payment.paymentDate(), std::less<>(),
                                              &MortgageReportingPeriod::start);
        if (after != keptPeriods.cbegin() && std::prev(after)->contains(payment.paymentDate())) {
            continue;
        }
        pieces.append(MortgageReportingPiece{
            .kind = MortgageReportingPieceKind::actualPayment,
            .sourceId = payment.sourceId(),
            .sourceRevision = payment.sourceRevision(),
            .amountMinor = payment.amountMinor(),
            .allocatedMinor = payment.allocatedMinor(),
            .allocationVersion = payment.allocationVersion(),
            .paymentDate = payment.paymentDate(),
        });
    }
    QList<MortgageReportingPeriod> uncovered = mortgage_period_set::gaps(expected_, keptPeriods);

    namespace amounts = mortgage_reporting_amounts;
    std::optional<std::int64_t> paid;
    if (!paymentConflict_) {
        QList<std::optional<std::int64_t>> values;
        for (const MortgageReportingPayment& payment : deduplicated_) {
            values.append(payment.amountMinor());
        }
        paid = amounts::sum(values, key_.currencyCode(), issues_);
    }
    std::optional<std::int64_t> reporting;
    std::optional<std::int64_t> allocated;
    if (!paymentConflict_ && !pieces.isEmpty()) {
        QList<std::optional<std::int64_t>> values;
        QList<std::optional<std::int64_t>> allocations;
        for (const MortgageReportingPiece& piece : pieces) {
            values.append(piece.amountMinor);
            allocations.append(piece.allocatedMinor);
        }
        reporting = amounts::sum(values, key_.currencyCode(), issues_);
        allocated = amounts::sum(allocations, key_.currencyCode(), issues_);
    }
    QList<domain::DomainId> unknown;
    for (const MortgageReportingPiece& piece : pieces) {
        if (!piece.amountMinor) {
            unknown.append(piece.sourceId);
        }
    }
    if (!unknown.isEmpty()) {
        raise(MortgageReportingIssueCode::unknownAmount, std::move(unknown));
    }
    const std::optional<std::int64_t> difference =
        amounts::difference(reporting, paid, key_.currencyCode(), issues_);

    MortgageReportingStatus status = MortgageReportingStatus::finalized;
    if (!issues_.isEmpty()) {
        status = MortgageReportingStatus::needsReview;
    } else if (!uncovered.isEmpty()) {
        status = MortgageReportingStatus::provisional;
    }
    const bool hasPayments = !bucket_.payments.isEmpty();
    return MortgageReportingGroup{
        .key = key_,
        .status = status,
        .paidMinor = paid,
        .reportingMinor = reporting,
        .differenceMinor = difference,
        .allocatedMinor = allocated,
        .hasPayments = hasPayments,
        .pieces = std::move(pieces),
        .uncoveredPeriods = std::move(uncovered),
        .issues = std::move(issues_),
        .estimates = std::move(bucket_.estimates),
    };
}

}  // namespace

std::expected<MortgageReportingResult, QString> MortgageReportingResolver::resolve(
    const QList<MortgageReportingAnnualConfirmation>& annualConfirmations,
    const QList<MortgageReportingEstimate>& estimates,
    const QList<MortgageReportingExpectation>& expectations,
    const QList<MortgageReportingNoCostPeriod>& noCostPeriods,
    const QList<MortgageReportingPayment>& payments, const MortgageReportingPeriod& period,
    const ResolverSchedules& costSchedules) const {
    // Ordered by stable key (QString's order is that of the UTF-16 code units).
    std::map<QString, std::pair<MortgageReportingKey, ResolverBucket>> buckets;
    const auto bucketOf = [&](const MortgageReportingKey& key) -> ResolverBucket& {
        auto found = buckets.find(key.stableKey());
        if (found == buckets.end()) {
            found = buckets.emplace(key.stableKey(), std::pair{key, ResolverBucket{}}).first;
        }
        return found->second.second;
    };
    for (const MortgageReportingExpectation& expectation : expectations) {
        if (const auto inside = expectation.period().intersection(period)) {
            bucketOf(expectation.key()).expected.append(*inside);
        }
    }
    QList<MortgageReportingPayment> kept;
    for (const MortgageReportingPayment& payment : payments) {
        if (period.contains(payment.paymentDate())) {
            kept.append(payment);
            bucketOf(payment.key()).payments.append(payment);
        }
    }
    for (const MortgageReportingAnnualConfirmation& c : annualConfirmations) {
        if (c.period().overlaps(period)) {
            bucketOf(c.key()).confirmations.append(c);
        }
    }
    for (const MortgageReportingNoCostPeriod& n : noCostPeriods) {
        if (n.period().overlaps(period)) {
            bucketOf(n.key()).noCostPeriods.append(n);
        }
    }
    for (const MortgageReportingEstimate& e : estimates) {
        if (e.period().overlaps(period)) {
            bucketOf(e.key()).estimates.append(e);
        }
    }
    try {
        QList<MortgageReportingGroup> groups;
        for (auto& [stableKey, entry] : buckets) {
            groups.append(ResolverGroup(entry.first, std::move(entry.second), period, costSchedules)
                              .resolve());
        }
        return MortgageReportingResult(period, std::move(groups), std::move(kept));
    } catch (const std::invalid_argument& error) {
        return std::unexpected(QString::fromLatin1(error.what()));
    }
}

}  // namespace corvel::engine
