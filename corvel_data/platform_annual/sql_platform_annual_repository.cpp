#include "corvel_data/platform_annual/sql_platform_annual_repository.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/documents/sql_document_repository.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/persistence/repository_write.h"
#include "corvel_domain/attachments/attachment_records.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QMap>

#include <exception>

namespace corvel::data {
namespace {

using base::JsonObject;
using base::JsonValue;
using persistence_raise::need;

constexpr auto annualRevisionsTable = "platform_annual_revisions";

JsonObject annualObjectAt(const JsonObject& object, const QString& key) {
    const JsonValue* value = object.find(key);
    if (value == nullptr || value->toObject() == nullptr) {
        return {};
    }
    return *value->toObject();
}

QString annualTextAt(const JsonObject& object, const QString& key) {
    const JsonValue* value = object.find(key);
    if (value == nullptr || value->toString() == nullptr) {
        return {};
    }
    return *value->toString();
}

QStringList annualTextsAt(const JsonObject& object, const QString& key) {
    QStringList texts;
    const JsonValue* value = object.find(key);
    if (value == nullptr || value->toArray() == nullptr) {
        return texts;
    }
    for (const base::JsonValue& item : *value->toArray()) {
        if (const QString* text = item.toString()) {
            texts << *text;
        }
    }
    return texts;
}

// Runs `work` inside the connection's transaction, or in a deferred read transaction of its own.
template <class Work>
auto annualInReadTransaction(sqlite::Connection& connection, Work&& work) {
    if (connection.inTransaction()) {
        return work();
    }
    auto transaction = need(connection.beginTransaction());
    auto result = work();
    need(transaction.commit());
    return result;
}

PersistenceError annualErrorOf(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const PersistenceException& failure) {
        return failure.error();
    } catch (const std::exception& failure) {
        return InternalPersistenceError(QString::fromUtf8(failure.what()));
    } catch (...) {
        return InternalPersistenceError(QStringLiteral("unknown failure"));
    }
}

// A document operation of a save that did not succeed: the save is refused as sourceUnavailable.
struct AnnualSourceCommitFailed {};

template <typename T>
void annualNeedDocument(const domain::DocumentPersistenceResult<T>& result) {
    if (!result.isSuccess()) {
        throw AnnualSourceCommitFailed{};
    }
}

domain::DomainId annualIdOf(const QString& text) {
    auto parsed = domain::DomainId::parse(text);
    if (!parsed) {
        throw PersistenceException(InternalPersistenceError(QStringLiteral("invalid id")));
    }
    return *parsed;
}

}  // namespace

QString PlatformAnnualWriteRequest::operationId() const {
    return annualTextAt(object_, QStringLiteral("operation_id"));
}

QString PlatformAnnualWriteRequest::action() const {
    return annualTextAt(object_, QStringLiteral("action"));
}

JsonObject PlatformAnnualWriteRequest::report() const {
    return annualObjectAt(object_, QStringLiteral("report"));
}

QString PlatformAnnualWriteRequest::fingerprint() const {
    return base::Sha256::hexDigest(base::writeCompactJson(object_));
}

SqlPlatformAnnualRepository::SqlPlatformAnnualRepository(
    PortfolioPersistenceGateway& gateway, std::shared_ptr<const DocumentByteSource> bytes,
    domain::DomainIdGenerator& holdIds, PlatformAnnualRules rules, TableNotifier notifier)
    : gateway_(&gateway),
      bytes_(std::move(bytes)),
      holdIds_(&holdIds),
      rules_(std::move(rules)),
      notifier_(std::move(notifier)) {}

QList<PlatformAnnualCitedSource> SqlPlatformAnnualRepository::sourcesOf(const JsonObject& report) {
    QList<PlatformAnnualCitedSource> sources;
    const JsonValue* listed = report.find(QStringLiteral("sources"));
    if (listed == nullptr || listed->toArray() == nullptr) {
        return sources;
    }
    for (const base::JsonValue& item : *listed->toArray()) {
        const JsonObject* source = item.toObject();
        if (source == nullptr) {
            continue;
        }
        sources.append({annualTextAt(*source, QStringLiteral("attachment_id")),
                        annualTextAt(*source, QStringLiteral("revision_id")),
                        annualTextAt(*source, QStringLiteral("fingerprint"))});
    }
    return sources;
}

std::expected<QList<JsonObject>, PersistenceError> SqlPlatformAnnualRepository::history(
    const QString& portfolioId) const {
    try {
        QList<JsonObject> revisions;
        auto statement = need(gateway_->database().connection().query(
            "SELECT payload_json FROM platform_annual_revisions WHERE portfolio_id = ? "
            "ORDER BY report_id, revision",
            portfolioId));
        need(statement.forEach([&](const sqlite::Statement& row) {
            const auto parsed = base::readJson(row.columnUtf8(0));
            if (!parsed || !parsed->isObject()) {
                persistence_raise::raiseInternal("annual revision payload is not an object");
            }
            auto decoded = rules_.revisionReader->read(*parsed->toObject());
            if (!decoded) {
                throw PersistenceException(InternalPersistenceError(decoded.error()));
            }
            revisions.append(std::move(*decoded));
        }));
        return revisions;
    } catch (...) {
        return std::unexpected(annualErrorOf(std::current_exception()));
    }
}

std::expected<QList<JsonObject>, PersistenceError> SqlPlatformAnnualRepository::latest(
    const QString& portfolioId) const {
    auto all = history(portfolioId);
    if (!all) {
        return std::unexpected(std::move(all.error()));
    }
    // History comes by report id, then revision: the last of each run is the newest.
    QMap<QString, JsonObject> newest;
    for (const JsonObject& revision : *all) {
        newest.insert(
            annualTextAt(annualObjectAt(revision, QStringLiteral("report")), QStringLiteral("id")),
            revision);
    }
    return newest.values();
}

std::expected<JsonObject, PersistenceError> SqlPlatformAnnualRepository::compare(
    const JsonObject& report) {
    try {
        return annualInReadTransaction(gateway_->database().connection(), [&] {
            auto comparison = rules_.records->compare(*gateway_, report);
            if (!comparison) {
                throw PersistenceException(InternalPersistenceError(comparison.error()));
            }
            return *comparison;
        });
    } catch (...) {
        return std::unexpected(annualErrorOf(std::current_exception()));
    }
}

PlatformAnnualWriteDecision SqlPlatformAnnualRepository::save(
    const PlatformAnnualWriteRequest& request, const domain::Instant& savedAt) {
    using Failure = PlatformAnnualWriteFailure;
    sqlite::Connection& connection = gateway_->database().connection();
    const JsonObject report = request.report();
    const QString portfolioId = annualTextAt(annualObjectAt(report, QStringLiteral("scope")),
                                             QStringLiteral("portfolio_id"));
    bool ownTransaction = false;
    try {
        auto write = need(RepositoryWrite::begin(connection));
        ownTransaction = !write.isNested();
        auto history = this->history(portfolioId);
        if (!history) {
            throw PersistenceException(std::move(history.error()));
        }

        const auto usedBy = need(connection.scalar<QString>(
            "SELECT portfolio_id FROM platform_annual_revisions WHERE operation_id = ?",
            request.operationId()));
        if (usedBy.has_value()) {
            if (*usedBy != portfolioId) {
                return PlatformAnnualWriteDecision::rejected(Failure::operationConflict);
            }
            auto answer = rules_.policy->evaluate(std::nullopt, *history, savedAt, request, {});
            return answer ? *answer
                          : PlatformAnnualWriteDecision::rejected(Failure::persistenceUnavailable);
        }

        QSet<QString> properties;
        auto listed =
            need(connection.query("SELECT id FROM properties WHERE portfolio_id = ?", portfolioId));
        need(listed.forEach(
            [&](const sqlite::Statement& row) { properties.insert(row.columnText(0)); }));
        for (const QString& propertyId : annualTextsAt(
                 annualObjectAt(report, QStringLiteral("scope")), QStringLiteral("property_ids"))) {
            if (!properties.contains(propertyId)) {
                return PlatformAnnualWriteDecision::rejected(Failure::propertyUnavailable);
            }
        }

        const QString action = request.action();
        const bool lifecycle =
            action == QStringLiteral("archive") || action == QStringLiteral("reverse");
        QSet<QString> verified;
        std::optional<JsonObject> comparison;
        if (!lifecycle) {
            for (const PlatformAnnualCitedSource& source : sourcesOf(report)) {
                if (!verifySource(portfolioId, source, true)) {
                    return PlatformAnnualWriteDecision::rejected(Failure::sourceUnavailable);
                }
                verified.insert(source.revisionId);
            }
            auto compared = rules_.records->compare(*gateway_, report);
            if (!compared) {
                throw PersistenceException(InternalPersistenceError(compared.error()));
            }
            comparison = std::move(*compared);
        }

        auto decided = rules_.policy->evaluate(comparison, *history, savedAt, request, verified);
        if (!decided) {
            throw PersistenceException(InternalPersistenceError(decided.error()));
        }
        if (!decided->isAccepted() || decided->replayed()) {
            return *decided;
        }
        const JsonObject& revision = decided->revision();
        const JsonObject stored = annualObjectAt(revision, QStringLiteral("report"));
        const QString reportId = annualTextAt(stored, QStringLiteral("id"));

        if (!lifecycle) {
            const domain::DomainId portfolio = annualIdOf(portfolioId);
            const domain::DomainId owner = annualIdOf(reportId);
            const domain::DocumentMutationContext context{
                portfolio, annualIdOf(request.operationId()), savedAt};
            SqlDocumentRepository& documents = gateway_->documents();
            try {
                for (const PlatformAnnualCitedSource& source : sourcesOf(report)) {
                    const auto storage = need(connection.scalar<QString>(
                        "SELECT storage_lifecycle FROM attachment_metadata WHERE id = ? AND "
                        "portfolio_id = ?",
                        source.attachmentId, portfolioId));
                    if (!storage.has_value()) {
                        persistence_raise::raiseInternal("cited attachment row is missing");
                    }
                    const domain::DomainId attachment = annualIdOf(source.attachmentId);
                    if (*storage == QStringLiteral("pending")) {
                        annualNeedDocument(documents.finalizeAttachment(context, attachment));
                    }
                    const QString key =
                        QStringLiteral("platform-annual:") + reportId + ':' + source.attachmentId;
                    annualNeedDocument(documents.linkOwner(
                        {context,
                         attachment,
                         {domain::AttachmentOwnerKind::statement, owner, key}}));
                    annualNeedDocument(documents.setRetentionHold(
                        {.context = context,
                         .attachmentId = attachment,
                         .kind = domain::AttachmentRetentionHoldKind::review,
                         .holderId = owner,
                         .idempotencyKey = key,
                         .holdId = holdIds_->next()}));
                }
            } catch (const AnnualSourceCommitFailed&) {
                return PlatformAnnualWriteDecision::rejected(Failure::sourceUnavailable);
            }
        }

        const auto revisionNumber =
            stored.value(QStringLiteral("revision")).toInteger().value_or(0);
        need(connection.run(
            "INSERT INTO platform_annual_revisions (portfolio_id, report_id, revision, "
            "operation_id, payload_json) VALUES (?, ?, ?, ?, ?)",
            portfolioId, reportId, revisionNumber,
            annualTextAt(revision, QStringLiteral("operation_id")),
            QString::fromUtf8(base::writeCompactJson(revision))));
        for (const PlatformAnnualCitedSource& source : sourcesOf(stored)) {
            need(connection.run(
                "INSERT INTO platform_annual_sources (portfolio_id, report_id, revision, "
                "attachment_id, attachment_revision_id, fingerprint) VALUES (?, ?, ?, ?, ?, ?)",
                portfolioId, reportId, revisionNumber, source.attachmentId, source.revisionId,
                source.fingerprint));
        }
        need(write.commit());
        // Inside a caller's transaction nothing is committed yet: the caller reports the change.
        if (ownTransaction) {
            notifyCommitted();
        }
        return *decided;
    } catch (...) {
        return PlatformAnnualWriteDecision::rejected(Failure::persistenceUnavailable);
    }
}

void SqlPlatformAnnualRepository::notifyCommitted() const {
    if (notifier_) {
        notifier_(QString::fromLatin1(annualRevisionsTable));
    }
}

bool SqlPlatformAnnualRepository::verifyRetainedSource(
    const QString& portfolioId, const PlatformAnnualCitedSource& source) const {
    return verifySource(portfolioId, source, false);
}

bool SqlPlatformAnnualRepository::verifySource(const QString& portfolioId,
                                               const PlatformAnnualCitedSource& source,
                                               bool allowStaged) const {
    using domain::PersistedAttachmentRevisionLifecycle;
    try {
        const auto portfolio = domain::DomainId::parse(portfolioId);
        const auto attachment = domain::DomainId::parse(source.attachmentId);
        const auto cited = domain::DomainId::parse(source.revisionId);
        if (!portfolio || !attachment || !cited) {
            return false;
        }
        const auto revisions =
            gateway_->documents().revisionsForAttachment(*portfolio, *attachment);
        if (!revisions.isSuccess()) {
            return false;
        }
        std::optional<domain::AttachmentRevisionRecord> picked;
        for (const auto& revision : revisions.value()) {
            if (revision.fields().id == *cited) {
                picked = revision;
            }
        }
        if (!picked) {
            return false;
        }
        const auto storedHashOf = [](const domain::AttachmentRevisionRecord::Fields& fields) {
            return fields.sourceToken ? fields.sourceHash
                                      : fields.normalizedHash.value_or(QString());
        };
        if (storedHashOf(picked->fields()) != source.fingerprint) {
            return false;
        }

        auto row = need(gateway_->database().connection().query(
            "SELECT storage_lifecycle, current_revision_id FROM attachment_metadata WHERE "
            "portfolio_id = ? AND id = ?",
            portfolioId, source.attachmentId));
        if (need(row.step()) != sqlite::StepResult::Row) {
            return false;
        }
        const QString storage = row.columnText(0);
        const auto currentText = row.column<std::optional<QString>>(1);
        row.reset();
        std::optional<domain::DomainId> current;
        if (currentText) {
            auto parsed = domain::DomainId::parse(*currentText);
            if (!parsed) {
                return false;
            }
            current = *parsed;
        }
        if (auto replacement = domain::resolveDocumentReplacement(*attachment, current, *portfolio,
                                                                  *cited, revisions.value())) {
            picked = std::move(replacement);
        }
        const auto& fields = picked->fields();

        const bool revisionKept =
            fields.lifecycle == PersistedAttachmentRevisionLifecycle::finalized ||
            fields.lifecycle == PersistedAttachmentRevisionLifecycle::archived ||
            (allowStaged && fields.lifecycle == PersistedAttachmentRevisionLifecycle::staged);
        const bool storageKept = storage == QStringLiteral("finalized") ||
                                 storage == QStringLiteral("archived") ||
                                 (allowStaged && storage == QStringLiteral("pending"));
        if (!revisionKept || !storageKept) {
            return false;
        }
        if (fields.lifecycle == PersistedAttachmentRevisionLifecycle::staged &&
            current != fields.id) {
            return false;
        }

        const std::optional<QString> token =
            fields.sourceToken ? fields.sourceToken : fields.normalizedToken;
        const std::optional<QString> hash =
            fields.sourceToken ? std::optional<QString>(fields.sourceHash) : fields.normalizedHash;
        const std::optional<qint64> size = fields.sourceToken
                                               ? std::optional<qint64>(fields.sourceByteCount)
                                               : fields.normalizedByteCount;
        if (!token || !hash || hash->isEmpty() || !size) {
            return false;
        }
        const DocumentByteSource::Inspection found = bytes_->inspect(*token, *hash, *size);
        return found.ready && found.hash == *hash && found.byteCount == *size;
    } catch (...) {
        return false;
    }
}

}  // namespace corvel::data
