#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/documents/attachment_reconciliation_source.h"
#include "corvel_data/owner/desktop_database_owner.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tests/owner/owner_fixture.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace corvel::data {
namespace {

using domain::AttachmentMetadataRecord;
using domain::AttachmentReconciliationSnapshot;
using domain::DomainId;
using testing::failureOf;
using Gateway = PortfolioDatabaseGateway;
using Snapshot = domain::DocumentPersistenceResult<AttachmentReconciliationSnapshot>;

constexpr char draftTestAt[] = "2026-01-01T00:00:00.000Z";

DomainId draftTestId(int n) {
    return *DomainId::tryParse(
        QStringLiteral("01930000-0000-7000-8000-%1").arg(n, 12, 16, QLatin1Char('0')));
}

void draftTestRun(sqlite::Connection& connection, const QString& sql) {
    if (auto done = connection.exec(sql.toUtf8()); !done) {
        throw std::runtime_error(done.error().toString().toStdString());
    }
}

// The document repository of a test workspace as far as the owner's check reads it: the real
// attachment_metadata rows of the portfolio, bound to the owner's connection, plus the writes the
// tests' work makes. `rejectedRead` makes that read (1 = the first) answer a rejection.
class AttachmentRowsRepository final : public AttachmentReconciliationSource {
public:
    explicit AttachmentRowsRepository(sqlite::Connection& connection) : connection_(connection) {}

    Snapshot reconciliationSnapshot(const DomainId& portfolioId) const override {
        const Snapshot::Rejected rejected(
            domain::DocumentPersistenceFailure(domain::DocumentPersistenceFailureKind::persistence,
                                               QStringLiteral("attachment_snapshot_failed"), true));
        if (++reads == rejectedRead.load()) {
            return rejected;
        }
        auto rows = connection_.query(
            "SELECT id, relative_token, idempotency_key, created_at, updated_at, finalized_at "
            "FROM attachment_metadata WHERE portfolio_id = ? ORDER BY id",
            portfolioId.text());
        if (!rows) {
            return rejected;
        }
        QList<AttachmentMetadataRecord> attachments;
        bool readable = true;
        const auto each = rows->forEach([&](const sqlite::Statement& row) {
            AttachmentMetadataRecord::Fields fields{
                .id = DomainId::parse(row.column<QString>(0)).value(),
                .portfolioId = portfolioId,
                .token = row.column<QString>(1),
                .idempotencyKey = row.column<QString>(2),
                .createdAt = domain::Instant::parse(row.column<QString>(3)).value(),
                .updatedAt = domain::Instant::parse(row.column<QString>(4)).value(),
            };
            if (auto finalized = row.column<std::optional<QString>>(5)) {
                fields.finalizedAt = domain::Instant::parse(*finalized).value();
            }
            auto record = AttachmentMetadataRecord::create(std::move(fields));
            readable = record.has_value();
            if (readable) {
                attachments << *record;
            }
            return readable;
        });
        if (!each || !readable) {
            return rejected;
        }
        return Snapshot::Success(
            AttachmentReconciliationSnapshot(portfolioId, attachments, {}, {}, {}, {}, {}));
    }

    // A pending attachment row; "document-draft:<id>" keys make an unsaved document draft.
    void add(const DomainId& id, const DomainId& portfolioId, const QString& key) const {
        draftTestRun(connection_,
                     QStringLiteral("INSERT INTO attachment_metadata (id, portfolio_id, "
                                    "content_hash, mime_type, document_type, byte_count, "
                                    "relative_token, lifecycle, owner_kind, owner_id, "
                                    "idempotency_key, created_at, updated_at) VALUES ('%1', '%2', "
                                    "'%3', 'application/pdf', 'receipt', 10, 'docs/%1.pdf', "
                                    "'pending', 'unlinked', NULL, '%4', '%5', '%5')")
                         .arg(id.text(), portfolioId.text(), QString(64, QLatin1Char('a')), key,
                              QLatin1String(draftTestAt)));
    }
    void save(const DomainId& id) const {
        draftTestRun(connection_,
                     QStringLiteral("UPDATE attachment_metadata SET lifecycle = 'finalized', "
                                    "finalized_at = '2026-01-02T00:00:00.000Z' WHERE id = '%1'")
                         .arg(id.text()));
    }
    // A day later each time.
    void touch(const DomainId& id) const {
        draftTestRun(connection_, QStringLiteral("UPDATE attachment_metadata SET updated_at = "
                                                 "strftime('%Y-%m-%dT%H:%M:%fZ', updated_at, "
                                                 "'+1 day') WHERE id = '%1'")
                                      .arg(id.text()));
    }

    // Every attachment row, whatever its portfolio.
    QStringList rows() const {
        QStringList found;
        auto rows = connection_.query(
            "SELECT id || ' ' || portfolio_id || ' ' || idempotency_key || ' ' || updated_at || "
            "' ' || coalesce(finalized_at, '-') FROM attachment_metadata ORDER BY id");
        if (!rows || !rows->forEach(
                         [&](const sqlite::Statement& row) { found << row.column<QString>(0); })) {
            throw std::runtime_error("attachment rows unreadable");
        }
        return found;
    }

    mutable std::atomic<int> reads{0};
    std::atomic<int> rejectedRead{0};

private:
    sqlite::Connection& connection_;
};

// The store of a store-less workspace, noting the owner's own refusal raised inside a section
// before the store turns it into "transaction_failed".
class RefusalNotingStore final : public OwnedSyncStore {
public:
    RefusalNotingStore(std::unique_ptr<OwnedSyncStore> inner, std::shared_ptr<QString> refusal,
                       std::shared_ptr<std::mutex> mutex)
        : inner_(std::move(inner)), refusal_(std::move(refusal)), mutex_(std::move(mutex)) {}

    void maintenance(const OwnerCallContext& context, const Section& work) override {
        inner_->maintenance(context, [&](const OwnerCallContext& section) {
            try {
                work(section);
            } catch (const DatabaseOwnerFailure& failure) {
                std::lock_guard lock(*mutex_);
                *refusal_ = failure.code();
                throw;
            }
        });
    }
    void readView(const OwnerCallContext& context, const ReadView& work) override {
        inner_->readView(context, work);
    }
    QString commitLocal(const OwnerCallContext& context, const QString& mutationId,
                        const sync::CanonicalMap& metadata, const Capture& capture,
                        const Resolve& resolve) override {
        return inner_->commitLocal(context, mutationId, metadata, capture, resolve);
    }
    ApplyResult applyIncoming(const OwnerCallContext& context, const QString& operationId,
                              const Apply& apply) override {
        return inner_->applyIncoming(context, operationId, apply);
    }
    void setChangeListener(std::function<void()> listener) override {
        inner_->setChangeListener(std::move(listener));
    }
    void detach() override { inner_->detach(); }

private:
    std::unique_ptr<OwnedSyncStore> inner_;
    std::shared_ptr<QString> refusal_;
    std::shared_ptr<std::mutex> mutex_;
};

class RefusalNotingAttacher final : public SyncStoreAttacher {
public:
    std::unique_ptr<OwnedSyncStore> attach(PortfolioDatabase& database) const override {
        return std::make_unique<RefusalNotingStore>(inner_.attach(database), refusal, mutex);
    }
    std::expected<QSet<QString>, CaptureSchemaError> verifySyncExtensionSchema(
        sqlite::Connection& connection) const override {
        return inner_.verifySyncExtensionSchema(connection);
    }

    // The last refusal noted, cleared by reading it.
    QString takeRefusal() const {
        std::lock_guard lock(*mutex);
        return std::exchange(*refusal, QString());
    }

    std::shared_ptr<QString> refusal = std::make_shared<QString>();
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();

private:
    testing::TransactionSectionAttacher inner_;
};

class DocumentDraftTest : public testing::OwnerTest {
protected:
    void SetUp() override {
        owner = openWith(true, true);
        ASSERT_TRUE(owner);
        portfolio = *DomainId::tryParse(*owner->portfolioId());
        // Another portfolio, an unsaved draft, a saved document, and a draft-keyed document that
        // was finalised (saved).
        ASSERT_EQ(failureOf(owner->read<int>(
                      {},
                      [&](const OwnerCallContext&, Gateway& gateway) {
                          draftTestRun(gateway.database().connection(),
                                       QStringLiteral("INSERT INTO portfolios (id, "
                                                      "display_name, is_active, created_at, "
                                                      "updated_at, archived_at) VALUES ('%1', "
                                                      "'Other', 0, '%2', '%2', NULL)")
                                           .arg(otherPortfolio.text(), QLatin1String(draftTestAt)));
                          documents->add(draft, portfolio, draftKey(draft));
                          documents->add(saved, portfolio, QStringLiteral("upload:1"));
                          documents->add(finalized, portfolio, draftKey(finalized));
                          documents->save(saved);
                          documents->save(finalized);
                          return 0;
                      })),
                  QStringLiteral("ok"));
    }

    DesktopDatabaseOwner::Pointer openWith(bool create, bool withDocuments) {
        DatabaseOwnerOpenOptions options;
        options.createIfMissing = create;
        if (withDocuments) {
            options.documents = [this](Gateway& gateway) {
                auto made =
                    std::make_unique<AttachmentRowsRepository>(gateway.database().connection());
                documents = made.get();
                return made;
            };
        }
        auto opened =
            DesktopDatabaseOwner::open(workspace(), std::make_shared<domain::DomainIdGenerator>(),
                                       DatabaseSyncBinding{noting}, std::move(options));
        return failureOf(opened) == QStringLiteral("ok") ? opened.result() : nullptr;
    }

    static QString draftKey(const DomainId& id) {
        return QStringLiteral("document-draft:") + id.text();
    }

    QStringList rows() {
        return owner
            ->read<QStringList>(
                {}, [&](const OwnerCallContext&, Gateway&) { return documents->rows(); })
            .result();
    }

    std::shared_ptr<RefusalNotingAttacher> noting = std::make_shared<RefusalNotingAttacher>();
    DesktopDatabaseOwner::Pointer owner;
    AttachmentRowsRepository* documents = nullptr;
    DomainId portfolio = draftTestId(0);
    const DomainId otherPortfolio = draftTestId(0xf0);
    const DomainId draft = draftTestId(1);
    const DomainId saved = draftTestId(2);
    const DomainId finalized = draftTestId(3);
};

TEST_F(DocumentDraftTest, OnlyAnUnsavedDraftIsWrittenAndOnlyWhileItStaysOne) {
    using Write = std::function<void(const AttachmentRowsRepository&, const DomainId& target)>;
    const Write addDraft = [this](const AttachmentRowsRepository& repository, const DomainId& id) {
        repository.add(id, portfolio, draftKey(id));
    };
    const Write touch = [](const AttachmentRowsRepository& repository, const DomainId& id) {
        repository.touch(id);
    };
    struct Case {
        const char* name;
        DomainId target;
        bool creating;
        Write write;
        // The refusal raised by the owner, or empty when the write is kept.
        const char* refusal;
        bool runs;
        std::optional<DomainId> portfolio{};
    };
    const QList<Case> cases = {
        {"a new draft without creating", draftTestId(0x10), false, addDraft,
         "saved_document_requires_journal", false},
        {"a new draft created", draftTestId(0x11), true, addDraft, "", true},
        {"a creation that leaves the draft out", draftTestId(0x12), true,
         [&](const AttachmentRowsRepository& repository, const DomainId&) {
             addDraft(repository, draftTestId(0x13));
         },
         "saved_document_requires_journal", true},
        {"a creation that makes a saved document", draftTestId(0x14), true,
         [&](const AttachmentRowsRepository& repository, const DomainId& id) {
             repository.add(id, portfolio, QStringLiteral("upload:2"));
         },
         "saved_document_requires_journal", true},
        {"a creation that saves the new draft", draftTestId(0x15), true,
         [&](const AttachmentRowsRepository& repository, const DomainId& id) {
             addDraft(repository, id);
             repository.save(id);
         },
         "saved_document_requires_journal", true},
        {"an unsaved draft changed", draft, false, touch, "", true},
        {"an unsaved draft changed while creating", draft, true, touch, "", true},
        {"an unsaved draft saved by the work", draft, false,
         [](const AttachmentRowsRepository& repository, const DomainId& id) {
             repository.save(id);
         },
         "saved_document_requires_journal", true},
        {"a saved document", saved, false, touch, "saved_document_requires_journal", false},
        {"a saved document while creating", saved, true, touch, "saved_document_requires_journal",
         false},
        {"a saved document with a draft key", finalized, false, touch,
         "saved_document_requires_journal", false},
        {"the draft looked for in another portfolio", draft, false, touch,
         "saved_document_requires_journal", false, otherPortfolio},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const QStringList before = rows();
        QStringList written;
        bool ran = false;
        auto result = owner->documentDraft<int>(
            {},
            [&](const OwnerCallContext&, AttachmentReconciliationSource& repository) {
                ran = true;
                const auto& rowsRepository = dynamic_cast<AttachmentRowsRepository&>(repository);
                item.write(rowsRepository, item.target);
                written = rowsRepository.rows();
                return 42;
            },
            item.target, item.creating, item.portfolio.value_or(portfolio));
        const bool kept = QLatin1String(item.refusal).isEmpty();
        EXPECT_EQ(failureOf(result),
                  kept ? QStringLiteral("ok") : QStringLiteral("transaction_failed"));
        EXPECT_EQ(noting->takeRefusal(), QString::fromLatin1(item.refusal));
        EXPECT_EQ(ran, item.runs);
        if (kept) {
            EXPECT_EQ(result.result(), 42);
            EXPECT_NE(written, before);
            EXPECT_EQ(rows(), written);
        } else {
            EXPECT_EQ(rows(), before);
        }
    }
}

TEST_F(DocumentDraftTest, EveryFailureRollsTheWriteBackAndTheChainMovesOn) {
    struct Case {
        const char* name;
        int rejectedRead;
        std::function<void()> fail;
        const char* expected;
        const char* refusal;
        bool runs;
    };
    const QList<Case> cases = {
        {"the attachments unreadable before the work",
         1,
         {},
         "transaction_failed",
         "draft_snapshot_unavailable",
         false},
        {"the attachments unreadable after the work",
         2,
         {},
         "transaction_failed",
         "draft_snapshot_unavailable",
         true},
        {"an error of the work", 0, [] { throw std::runtime_error("work failed"); },
         "transaction_failed", "", true},
        {"a sync failure of the work", 0,
         [] { throw sync::SyncFailure{QStringLiteral("draft_write_cancelled")}; },
         "draft_write_cancelled", "", true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const QStringList before = rows();
        documents->reads = 0;
        documents->rejectedRead = item.rejectedRead;
        bool ran = false;
        auto result = owner->documentDraft<void>(
            {},
            [&](const OwnerCallContext&, AttachmentReconciliationSource&) {
                ran = true;
                documents->touch(draft);
                if (item.fail) {
                    item.fail();
                }
            },
            draft, false, portfolio);
        // Queued behind the failing write: it runs, and sees nothing of it.
        auto next = owner->read<QStringList>(
            {}, [&](const OwnerCallContext&, Gateway&) { return documents->rows(); });
        EXPECT_EQ(failureOf(result), QString::fromLatin1(item.expected));
        EXPECT_EQ(noting->takeRefusal(), QString::fromLatin1(item.refusal));
        EXPECT_EQ(ran, item.runs);
        EXPECT_EQ(next.result(), before);
    }
    documents->rejectedRead = 0;

    // An owner given no document repository cannot read the attachments and writes nothing.
    ASSERT_EQ(failureOf(owner->close({})), QStringLiteral("ok"));
    owner = openWith(false, false);
    ASSERT_TRUE(owner);
    bool ran = false;
    EXPECT_EQ(failureOf(owner->documentDraft<int>(
                  {},
                  [&](const OwnerCallContext&, AttachmentReconciliationSource&) {
                      ran = true;
                      return 0;
                  },
                  draft, true, portfolio)),
              QStringLiteral("transaction_failed"));
    EXPECT_EQ(noting->takeRefusal(), QStringLiteral("draft_snapshot_unavailable"));
    EXPECT_FALSE(ran);
}

TEST_F(DocumentDraftTest, NestedCallsAreRefusedAtOnce) {
    // A draft write from inside a read, and a read from inside a draft write's work: had either
    // waited its turn, it would never finish.
    auto fromRead = owner->read<QString>({}, [&](const OwnerCallContext& inside, Gateway&) {
        return failureOf(owner->documentDraft<int>(
            inside, [](const OwnerCallContext&, AttachmentReconciliationSource&) { return 0; },
            draft, false, portfolio));
    });
    EXPECT_EQ(fromRead.result(), QStringLiteral("owner_reentrant"));
    auto fromDraft = owner->documentDraft<QString>(
        {},
        [&](const OwnerCallContext& inside, AttachmentReconciliationSource&) {
            return failureOf(
                owner->read<int>(inside, [](const OwnerCallContext&, Gateway&) { return 0; }));
        },
        draft, false, portfolio);
    EXPECT_EQ(fromDraft.result(), QStringLiteral("owner_reentrant"));

    ASSERT_EQ(failureOf(owner->close({})), QStringLiteral("ok"));
    EXPECT_EQ(failureOf(owner->documentDraft<int>(
                  {}, [](const OwnerCallContext&, AttachmentReconciliationSource&) { return 0; },
                  draft, false, portfolio)),
              QStringLiteral("owner_closed"));
}

}  // namespace
}  // namespace corvel::data
