#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <type_traits>

namespace corvel::data {

class PortfolioPersistenceGateway;
class SyncTransaction;

// The capability to insert financial rows that were valid when first written although the
// current state would refuse them, while a workspace is rebuilt from the journal. Bound to one
// sync transaction, it starts only on empty destination tables and drops exactly the named
// guard triggers, recreating each with its identical SQL text. Every failure is thrown as
// sync::SyncFailure: "transaction_ended", "wrong_projection_owner", "historical_load_nested",
// "historical_load_requires_empty_destination", "historical_load_capability_ended",
// "historical_load_unknown_guard", "historical_load_guard_missing" or
// "historical_load_guard_not_restored".
class HistoricalFinancialLoadV1 {
public:
    HistoricalFinancialLoadV1(const HistoricalFinancialLoadV1&) = delete;
    HistoricalFinancialLoadV1& operator=(const HistoricalFinancialLoadV1&) = delete;

    // Runs `body` with a load bound to the transaction, then restores every deferred guard and
    // ends the load, also when the body fails. A failed restore wins over the body's failure.
    template <class Body>
    static std::invoke_result_t<Body&> run(PortfolioPersistenceGateway& gateway,
                                           SyncTransaction& transaction, Body&& body) {
        auto load = begin(gateway, transaction);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
                body();
                end(*load);
            } else {
                auto result = body();
                end(*load);
                return result;
            }
        } catch (...) {
            end(*load);
            throw;
        }
    }

    // The load bound to the transaction, or nullptr; a bound load is checked against the caller's
    // gateway and transaction. A load kept after its run ended refuses every operation.
    static std::shared_ptr<HistoricalFinancialLoadV1> current(PortfolioPersistenceGateway& gateway,
                                                              SyncTransaction& transaction);

    // Drop the guards of allocation rows, of import cancellation links and of rental-use results.
    void allocationHistory();
    void importCancellationLinkHistory();
    void rentalUseHistory();
    // Recreates every dropped guard and checks its stored SQL text; harmless when none is dropped.
    void restoreGuards();

private:
    HistoricalFinancialLoadV1(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction)
        : gateway_(gateway), transaction_(transaction) {}

    static std::shared_ptr<HistoricalFinancialLoadV1> begin(PortfolioPersistenceGateway& gateway,
                                                            SyncTransaction& transaction);
    // Restores the guards, then ends and unbinds the load whatever the restore did; once only.
    static void end(HistoricalFinancialLoadV1& load);
    void require(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction) const;
    void defer(const QStringList& names);

    PortfolioPersistenceGateway& gateway_;
    SyncTransaction& transaction_;
    bool active_ = true;
    bool ended_ = false;
    QList<QPair<QString, QString>> savedGuards_;
};

}  // namespace corvel::data
