#include "corvel_workflows/property_groups/property_group_impact_registry.h"

#include "corvel_base/json/json.h"
#include "corvel_domain/core/domain_error.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace corvel::workflows {

namespace {

using Availability = PropertyGroupImpactAvailability;

bool impactRegistryIdentifier(const QString& text) {
    if (text.isEmpty() || text.size() > 48) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool letter = c >= u'a' && c <= u'z';
        if (!letter && (i == 0 || !((c >= u'0' && c <= u'9') || c == u'_'))) {
            return false;
        }
    }
    return true;
}

bool impactRegistryRevision(const QString& text) {
    if (text.isEmpty() || text.size() > 128) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (!plain && (i == 0 || !(c == u'.' || c == u'_' || c == u':' || c == u'-'))) {
            return false;
        }
    }
    return true;
}

bool impactRegistryValidAnswer(const PropertyGroupContributorAssessment& answer) {
    if (answer.availability() != Availability::resolved && !answer.counts().isEmpty()) {
        return false;
    }
    for (auto it = answer.counts().cbegin(); it != answer.counts().cend(); ++it) {
        if (!impactRegistryIdentifier(it.key()) || it.value() < 0) {
            return false;
        }
    }
    return impactRegistryRevision(answer.revision());
}

struct ImpactRegistryOutcome {
    QString key;
    Availability availability = Availability::blockingUnavailable;
    QMap<QString, qint64> counts;
    std::optional<QString> blockingCode;
    QString revision;
};

ImpactRegistryOutcome impactRegistryBlocked(const QString& key, const char* suffix) {
    const QString code = QStringLiteral("impact_contributor_") + key + u'_' + QLatin1String(suffix);
    return {key, Availability::blockingUnavailable, {}, code, code};
}

ImpactRegistryOutcome impactRegistryOutcomeOf(const QString& key,
                                              const PropertyGroupContributorAssessment& answer) {
    if (!impactRegistryValidAnswer(answer)) {
        return impactRegistryBlocked(key, "invalid");
    }
    switch (answer.availability()) {
        case Availability::blockingUnavailable:
            return impactRegistryBlocked(key, "unavailable");
        case Availability::safeUnavailable:
            return {key, Availability::safeUnavailable, {}, std::nullopt, answer.revision()};
        case Availability::resolved:
            break;
    }
    return {key, Availability::resolved, answer.counts(), std::nullopt, answer.revision()};
}

// What the waiting caller and the contributor threads share. Once closed, late answers are
// dropped.
struct ImpactRegistryRound {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<ImpactRegistryOutcome>> outcomes;
    int pending = 0;
    bool closed = false;

    void deliver(std::size_t index, ImpactRegistryOutcome outcome) {
        const std::lock_guard lock(mutex);
        if (closed) {
            return;
        }
        outcomes[index] = std::move(outcome);
        --pending;
        changed.notify_all();
    }
};

}  // namespace

QString propertyGroupImpactAvailabilityName(PropertyGroupImpactAvailability availability) {
    switch (availability) {
        case Availability::resolved:
            return QStringLiteral("resolved");
        case Availability::safeUnavailable:
            return QStringLiteral("safeUnavailable");
        case Availability::blockingUnavailable:
            break;
    }
    return QStringLiteral("blockingUnavailable");
}

QByteArray PropertyGroupImpactAssessment::stableSignature() const {
    base::JsonArray codes;
    for (const QString& code : blockingCodes) {
        codes.append(code);
    }
    base::JsonArray statuses;
    for (const PropertyGroupContributorStatus& status : contributors) {
        statuses.append(base::JsonObject{
            {QStringLiteral("availability"),
             propertyGroupImpactAvailabilityName(status.availability)},
            {QStringLiteral("key"), status.key},
            {QStringLiteral("revision"), status.revision},
        });
    }
    base::JsonObject countsObject;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        countsObject.insert(it.key(), std::int64_t(it.value()));
    }
    return base::writeCompactJson(base::JsonObject{
        {QStringLiteral("blocking_codes"), std::move(codes)},
        {QStringLiteral("contributors"), std::move(statuses)},
        {QStringLiteral("counts"), std::move(countsObject)},
    });
}

const QStringList& PropertyGroupImpactRegistry::requiredContributorKeys() {
    static const QStringList keys{
        QStringLiteral("comparisons"), QStringLiteral("dashboards"),
        QStringLiteral("defaults"),    QStringLiteral("recurring_templates"),
        QStringLiteral("reports"),     QStringLiteral("shared_expenses"),
    };
    return keys;
}

PropertyGroupImpactRegistry::PropertyGroupImpactRegistry(
    const QList<std::shared_ptr<PropertyGroupImpactContributor>>& contributors,
    std::chrono::milliseconds contributorTimeout)
    : contributorTimeout_(contributorTimeout) {
    for (const auto& contributor : contributors) {
        registerContributor(contributor);
    }
}

void PropertyGroupImpactRegistry::registerContributor(
    std::shared_ptr<PropertyGroupImpactContributor> contributor) {
    if (!contributor) {
        throw domain::ArgumentError(QStringLiteral("contributor"),
                                    QStringLiteral("Must not be null."));
    }
    const QString key = contributor->contributorKey();
    if (!impactRegistryIdentifier(key)) {
        throw domain::ArgumentError(QStringLiteral("contributorKey"),
                                    QStringLiteral("invalid stable key"), key);
    }
    if (contributors_.contains(key)) {
        throw domain::StateError(
            QStringLiteral("Property-group impact contributor already registered."));
    }
    contributors_.insert(key, std::move(contributor));
}

PropertyGroupImpactAssessment PropertyGroupImpactRegistry::assess(
    const PropertyGroupImpactRequest& request) const {
    QStringList keys = requiredContributorKeys();
    for (auto it = contributors_.cbegin(); it != contributors_.cend(); ++it) {
        if (!keys.contains(it.key())) {
            keys.append(it.key());
        }
    }
    std::sort(keys.begin(), keys.end());

    auto round = std::make_shared<ImpactRegistryRound>();
    round->outcomes.resize(std::size_t(keys.size()));
    std::vector<base::CancellationSource> cancellations(std::size_t(keys.size()));
    std::vector<std::thread> workers;
    const auto deadline = std::chrono::steady_clock::now() + contributorTimeout_;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const std::size_t index = std::size_t(i);
        const QString key = keys[i];
        const auto contributor = contributors_.value(key);
        if (!contributor) {
            round->outcomes[index] = impactRegistryBlocked(key, "missing");
            continue;
        }
        {
            const std::lock_guard lock(round->mutex);
            ++round->pending;
        }
        const base::CancellationToken token = cancellations[index].token();
        try {
            workers.emplace_back([round, index, key, contributor, request, token] {
                ImpactRegistryOutcome outcome;
                try {
                    outcome = impactRegistryOutcomeOf(key, contributor->assess(request, token));
                } catch (...) {
                    outcome = impactRegistryBlocked(key, "failed");
                }
                round->deliver(index, std::move(outcome));
            });
        } catch (const std::system_error&) {
            round->deliver(index, impactRegistryBlocked(key, "failed"));
        }
    }

    std::vector<std::size_t> late;
    {
        std::unique_lock lock(round->mutex);
        round->changed.wait_until(lock, deadline, [&] { return round->pending == 0; });
        round->closed = true;
        for (std::size_t index = 0; index < round->outcomes.size(); ++index) {
            if (!round->outcomes[index]) {
                round->outcomes[index] = impactRegistryBlocked(keys[qsizetype(index)], "timeout");
                late.push_back(index);
            }
        }
    }
    for (const std::size_t index : late) {
        cancellations[index].cancel();
    }
    // A contributor past its time-out may still be reading; the caller must not go on until it
    // has stopped.
    for (std::thread& worker : workers) {
        worker.join();
    }

    PropertyGroupImpactAssessment assessment;
    for (const auto& outcome : round->outcomes) {
        assessment.contributors.append({outcome->key, outcome->availability, outcome->revision});
        for (auto it = outcome->counts.cbegin(); it != outcome->counts.cend(); ++it) {
            assessment.counts[it.key()] += it.value();
        }
        if (outcome->blockingCode) {
            assessment.blockingCodes.append(*outcome->blockingCode);
        }
    }
    std::sort(assessment.blockingCodes.begin(), assessment.blockingCodes.end());
    return assessment;
}

}  // namespace corvel::workflows
