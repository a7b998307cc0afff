#pragma once

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/owner/owner_call_context.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/journal_view.h"
#include "corvel_data/sync_store/owned_sync_store.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace corvel::data::testing {

// The sync store of a workspace without a journal: each section runs its work in one
// transaction on the owner's own connection, with the store's rules for sections (re-entry,
// closing, every failure that is not a SyncFailure reported as "transaction_failed"). Real
// transactions on the real file; only the journal is missing.
class TransactionSectionStore final : public OwnedSyncStore {
public:
    explicit TransactionSectionStore(PortfolioDatabase& database) : database_(database) {}

    void maintenance(const OwnerCallContext& context, const Section& work) override {
        section(context, [&](const OwnerCallContext& inner) { work(inner); });
    }

    void readView(const OwnerCallContext& context, const ReadView& work) override {
        section(context, [&](const OwnerCallContext& inner) {
            inTransaction(false,
                          [&](SyncTransaction& transaction) { work(inner, transaction, view_); });
        });
    }

    QString commitLocal(const OwnerCallContext& context, const QString& mutationId,
                        const sync::CanonicalMap&, const Capture& capture,
                        const Resolve&) override {
        section(context, [&](const OwnerCallContext& inner) {
            inTransaction(true,
                          [&](SyncTransaction& transaction) { (void)capture(inner, transaction); });
        });
        changed();
        return QStringLiteral("operation-") + mutationId;
    }

    ApplyResult applyIncoming(const OwnerCallContext& context, const QString&,
                              const Apply&) override {
        section(context, [](const OwnerCallContext&) {});
        return ApplyResult::duplicate;
    }

    void setChangeListener(std::function<void()> listener) override {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }

    void detach() override { closed_ = true; }

private:
    void section(const OwnerCallContext& context,
                 const std::function<void(const OwnerCallContext&)>& work) {
        if (closed_) {
            throw sync::SyncFailure{QStringLiteral("store_closed")};
        }
        if (context.carries(key_)) {
            throw sync::SyncFailure{QStringLiteral("reentrant_command")};
        }
        try {
            work(context.entering(key_));
        } catch (const sync::SyncFailure&) {
            throw;
        } catch (...) {
            throw sync::SyncFailure{QStringLiteral("transaction_failed")};
        }
    }

    void inTransaction(bool commit, const std::function<void(SyncTransaction&)>& work) {
        auto begun = database_.connection().beginTransaction(sqlite::TransactionKind::Immediate);
        if (!begun) {
            throw sync::SyncFailure{QStringLiteral("transaction_failed")};
        }
        auto transaction = std::make_shared<SyncTransaction>(database_);
        ended_ = transaction;
        struct End {
            SyncTransaction& transaction;
            ~End() { transaction.close(); }
        } end{*transaction};
        work(*transaction);
        if (commit && !begun->commit()) {
            throw sync::SyncFailure{QStringLiteral("transaction_failed")};
        }
    }

    void changed() {
        std::function<void()> listener;
        {
            std::lock_guard lock(mutex_);
            listener = listener_;
        }
        if (listener) {
            listener();
        }
    }

    PortfolioDatabase& database_;
    const OwnerCallContext::Key key_ = OwnerCallContext::newKey();
    std::atomic<bool> closed_{false};
    std::mutex mutex_;
    std::function<void()> listener_;
    std::shared_ptr<SyncTransaction> ended_;
    JournalView view_;
};

class TransactionSectionAttacher final : public SyncStoreAttacher {
public:
    std::unique_ptr<OwnedSyncStore> attach(PortfolioDatabase& database) const override {
        auto store = std::make_unique<TransactionSectionStore>(database);
        lastAttached = store.get();
        return store;
    }

    mutable std::atomic<OwnedSyncStore*> lastAttached{nullptr};

    // A workspace without a journal has no "bw_sync_" object; any such object is drift.
    std::expected<QSet<QString>, CaptureSchemaError> verifySyncExtensionSchema(
        sqlite::Connection&) const override {
        return std::unexpected(CaptureSchemaError(sync::SyncFailure{"sync_schema_drift"}));
    }
};

}  // namespace corvel::data::testing
