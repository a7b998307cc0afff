#include "corvel_data/replica/shared_expense_value_v1.h"

#include "corvel_data/replica/replica_record_value.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

namespace corvel::data {

namespace {

using sync::CanonicalMap;
using sync::SyncFailure;

std::unexpected<SyncFailure> expenseValueFailure(const char* code) {
    return std::unexpected(SyncFailure{QString::fromLatin1(code)});
}

}  // namespace

SharedExpenseValueV1::SharedExpenseValueV1(SharedExpenseV1 expense) : value_(std::move(expense)) {}

SharedExpenseValueV1::SharedExpenseValueV1(SharedExpenseStayLinkV1 link)
    : value_(std::move(link)) {}

std::expected<SharedExpenseValueV1, SyncFailure> SharedExpenseValueV1::decode(
    const QString& entity, const CanonicalMap& map) {
    if (entity == SharedExpenseV1::entityName) {
        auto expense = SharedExpenseV1::decode(map);
        if (expense) {
            return SharedExpenseValueV1(std::move(*expense));
        }
    } else if (entity == SharedExpenseStayLinkV1::entityName) {
        auto link = SharedExpenseStayLinkV1::decode(map);
        if (link) {
            return SharedExpenseValueV1(std::move(*link));
        }
    }
    return expenseValueFailure("invalid_expense_value");
}

std::expected<SharedExpenseValueV1, SyncFailure> SharedExpenseValueV1::decodeChange(
    const sync::CanonicalValue& change) {
    const auto read = readReplicaSetChange(change, QStringLiteral("record"));
    if (!read || !sync::exactKeys(read->key, u"id")) {
        return expenseValueFailure("invalid_expense_change");
    }
    auto value = decode(read->entity, read->value);
    const sync::CanonicalValue keyId = read->key.value(QStringLiteral("id"));
    if (!value || keyId.toString() == nullptr || *keyId.toString() != value->id().text()) {
        return expenseValueFailure("invalid_expense_change");
    }
    return value;
}

QString SharedExpenseValueV1::entity() const {
    return expense() != nullptr ? SharedExpenseV1::entityName : SharedExpenseStayLinkV1::entityName;
}

CanonicalMap SharedExpenseValueV1::key() const {
    return CanonicalMap{{"id", id().text()}};
}

const CanonicalMap& SharedExpenseValueV1::content() const {
    return std::visit([](const auto& value) -> const CanonicalMap& { return value.content(); },
                      value_);
}

const domain::DomainId& SharedExpenseValueV1::id() const {
    return std::visit(
        [](const auto& value) -> const domain::DomainId& { return value.record().id; }, value_);
}

const domain::DomainId& SharedExpenseValueV1::portfolioId() const {
    return std::visit(
        [](const auto& value) -> const domain::DomainId& { return value.record().portfolioId; },
        value_);
}

QString SharedExpenseValueV1::entityKey() const {
    return entity() + u':' + id().text();
}

CanonicalMap SharedExpenseValueV1::change() const {
    return CanonicalMap{
        {"entity", entity()}, {"key", key()},       {"unit", "record"},
        {"action", "set"},    {"value", content()}, {"blobs", sync::CanonicalList{}},
    };
}

QString SharedExpenseValueV1::digest() const {
    return protocolValue(sync::contentDigest(
        u"expense_record", CanonicalMap{{"entity", entity()}, {"content", content()}}));
}

}  // namespace corvel::data
