#include "corvel_data/replica/expense_audit_projection_v1.h"

#include "corvel_domain/expenses/expense_choices.h"
#include "corvel_domain/reimbursements/reimbursement_intents.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace corvel::data {
namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;

const char* const projectionEntityId = "01890a5d-ac96-774b-9cce-b302099a8500";

// Metadata entries as compact JSON with sorted keys, the form replicated events carry.
QString projectionSorted(const domain::SafeAuditMetadata& metadata) {
    base::JsonObject object;
    for (const auto& [key, value] : metadata.entries()) {
        object.insert(key, value);
    }
    return QString::fromUtf8(base::writeSortedJson(object));
}

QString projectionUnsorted(const domain::SafeAuditMetadata& metadata) {
    base::JsonObject object;
    for (auto entry = metadata.entries().crbegin(); entry != metadata.entries().crend(); ++entry) {
        object.insert(entry->first, entry->second);
    }
    return QString::fromUtf8(base::writeCompactJson(object));
}

CanonicalMap projectionEvent(const char* type, const QString& metadata) {
    return CanonicalMap{{"version", "1"},
                        {"id", "01890a5d-ac96-774b-9cce-b302099a8501"},
                        {"portfolio_id", "01890a5d-ac96-774b-9cce-b302099a8502"},
                        {"occurred_at", "2025-04-10T09:00:00.000Z"},
                        {"actor_kind", "owner"},
                        {"action_kind", "settingsUpdated"},
                        {"entity_type", type},
                        {"entity_id", projectionEntityId},
                        {"correlation_id", projectionEntityId},
                        {"metadata_json", metadata}};
}

CanonicalMap projectionWith(CanonicalMap event, const char* field, CanonicalValue value) {
    event.insert(QString::fromLatin1(field), std::move(value));
    return event;
}

domain::SafeAuditMetadata projectionPayment(std::int64_t revision, std::int64_t source,
                                            std::int64_t total) {
    return domain::ExpensePaymentDetails::create(revision, source, total, QStringLiteral("USD"),
                                                 1000)
        .value()
        .metadata();
}

TEST(ExpenseAuditProjectionV1Test, RecognisesACopyThatDiffersOnlyInItsRevisionCounters) {
    const auto paymentEvent = [](std::int64_t revision, std::int64_t source, std::int64_t total) {
        return projectionEvent("expense_payment_details",
                               projectionSorted(projectionPayment(revision, source, total)));
    };
    const auto intentEvent = [](std::int64_t revision, std::int64_t source, bool needed) {
        return projectionEvent(
            "expense_reimbursement_intent",
            projectionSorted(domain::ExpenseReimbursementIntent::create(revision, source, needed)
                                 .value()
                                 .metadata()));
    };
    const auto defaultEvent = [](std::int64_t revision, bool needed) {
        return projectionEvent(
            "expense_reimbursement_default",
            projectionSorted(
                domain::ExpenseReimbursementDefault::create(
                    revision, needed, domain::ExpenseReimbursementDefaultCategory::expenses)
                    .value()
                    .metadata()));
    };
    const CanonicalMap local = paymentEvent(1, 1, 4000);
    struct Case {
        const char* label;
        CanonicalMap local;
        CanonicalMap replicated;
        bool same;
    };
    const std::vector<Case> cases{
        {"revisions moved on", local, paymentEvent(3, 2, 4000), true},
        {"identical", local, local, true},
        {"total differs", local, paymentEvent(3, 2, 4500), false},
        {"replicated keys unsorted", local,
         projectionEvent("expense_payment_details",
                         projectionUnsorted(projectionPayment(3, 2, 4000))),
         false},
        {"local keys unsorted",
         projectionEvent("expense_payment_details",
                         projectionUnsorted(projectionPayment(1, 1, 4000))),
         paymentEvent(3, 2, 4000), true},
        {"intent revisions", intentEvent(1, 1, true), intentEvent(2, 4, true), true},
        {"intent answer differs", intentEvent(1, 1, true), intentEvent(2, 4, false), false},
        {"default revision", defaultEvent(1, true), defaultEvent(5, true), true},
        {"another action", projectionWith(local, "action_kind", "archived"),
         paymentEvent(3, 2, 4000), false},
        {"entity is not the correlation",
         projectionWith(local, "correlation_id", "01890a5d-ac96-774b-9cce-b302099a8599"),
         paymentEvent(3, 2, 4000), false},
        {"another entity type", projectionWith(local, "entity_type", "expense_full_rental_cost"),
         projectionWith(paymentEvent(3, 2, 4000), "entity_type", "expense_full_rental_cost"),
         false},
        {"local metadata invalid",
         projectionWith(local, "metadata_json", "{\"operation\":\"expense_payment_details\"}"),
         local, false},
        {"replicated metadata not JSON", local, projectionWith(local, "metadata_json", "{"), false},
        {"replicated metadata not text", local,
         projectionWith(local, "metadata_json", CanonicalMap{}), false},
        {"replicated of another type", local,
         projectionWith(paymentEvent(3, 2, 4000), "entity_type", "expense_reimbursement_intent"),
         false},
        {"replicated occurred elsewhere", local,
         projectionWith(paymentEvent(3, 2, 4000), "occurred_at", "2025-04-11T09:00:00.000Z"),
         false},
        {"empty maps", CanonicalMap{}, CanonicalMap{}, false},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(ExpenseAuditProjectionV1::sameOriginal(item.local, item.replicated), item.same)
            << item.label;
    }
}

}  // namespace
}  // namespace corvel::data
