#include "corvel_data/sqlite/changed_tables_collector.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvel::data::sqlite {

void ChangedTablesCollector::attach(sqlite3* db, ChangedTablesHandler handler) {
    if (!handler) {
        detach(db);
        return;
    }
    handler_ = std::move(handler);
    pending_.clear();
    committing_.clear();
    savepoints_.clear();
    lastTable_.clear();
    sqlite3_preupdate_hook(db, &ChangedTablesCollector::onPreUpdate, this);
    sqlite3_commit_hook(db, &ChangedTablesCollector::onCommit, this);
    sqlite3_rollback_hook(db, &ChangedTablesCollector::onRollback, this);
}

void ChangedTablesCollector::detach(sqlite3* db) {
    if (db != nullptr) {
        sqlite3_preupdate_hook(db, nullptr, nullptr);
        sqlite3_commit_hook(db, nullptr, nullptr);
        sqlite3_rollback_hook(db, nullptr, nullptr);
    }
    handler_ = nullptr;
    pending_.clear();
    committing_.clear();
    savepoints_.clear();
    lastTable_.clear();
}

void ChangedTablesCollector::onPreUpdate(void* self, sqlite3*, int, const char* database,
                                         const char* table, long long, long long) {
    auto* collector = static_cast<ChangedTablesCollector*>(self);
    if (std::strcmp(database, "main") != 0 || std::strncmp(table, "sqlite_", 7) == 0) {
        return;
    }
    if (collector->lastTable_ == table) {
        return;
    }
    collector->lastTable_ = QByteArray(table);
    collector->pending_.insert(collector->lastTable_);
}

int ChangedTablesCollector::onCommit(void* self) {
    auto* collector = static_cast<ChangedTablesCollector*>(self);
    collector->committing_.unite(collector->pending_);
    collector->pending_.clear();
    collector->lastTable_.clear();
    return 0;  // never veto the commit
}

void ChangedTablesCollector::onRollback(void* self) {
    auto* collector = static_cast<ChangedTablesCollector*>(self);
    collector->pending_.clear();
    collector->committing_.clear();
    collector->savepoints_.clear();
    collector->lastTable_.clear();
}

void ChangedTablesCollector::settle(sqlite3* db) {
    if (committing_.isEmpty() || db == nullptr) {
        return;
    }
    if (sqlite3_get_autocommit(db) == 0) {
        // The commit hook ran but the transaction is still open: COMMIT failed
        // (busy, for example) and may be retried or rolled back.
        pending_.unite(committing_);
        committing_.clear();
        lastTable_.clear();
        return;
    }
    QStringList tables;
    tables.reserve(committing_.size());
    for (const QByteArray& name : std::as_const(committing_)) {
        tables.append(QString::fromUtf8(name));
    }
    committing_.clear();
    savepoints_.clear();
    std::sort(tables.begin(), tables.end());
    // A copy: the handler may run statements or replace itself.
    ChangedTablesHandler handler = handler_;
    if (handler) {
        handler(tables);
    }
}

std::size_t ChangedTablesCollector::savepointOpened() {
    if (!isAttached()) {
        return notTracked;
    }
    savepoints_.push_back(pending_);
    return savepoints_.size() - 1;
}

void ChangedTablesCollector::savepointRolledBack(std::size_t level) {
    if (level >= savepoints_.size()) {
        return;  // the whole transaction was rolled back meanwhile
    }
    pending_ = savepoints_[level];
    savepoints_.resize(level);
    lastTable_.clear();
}

void ChangedTablesCollector::savepointReleased(std::size_t level) {
    if (level < savepoints_.size()) {
        savepoints_.resize(level);
    }
}

}  // namespace corvel::data::sqlite
