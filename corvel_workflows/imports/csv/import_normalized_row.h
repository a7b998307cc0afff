#pragma once

#include "corvel_domain/imports/import_enums.h"
#include "corvel_engine/time/local_date.h"
#include "corvel_workflows/imports/contracts/import_result_code.h"
#include "corvel_workflows/imports/csv/csv_profile_vocabulary.h"
#include "corvel_workflows/imports/csv/import_normalized_components.h"
#include "corvel_workflows/imports/csv/import_row_digest.h"
#include "corvel_workflows/imports/csv/import_row_text.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace corvel::workflows {

// Safe source values and notes of a row, in the order they were recorded.
using ImportRowAttributes = QList<std::pair<QString, QString>>;

// One source record as dates, cents and hashed identities. The listing key is 64 lower-case hex
// digits, shared by the rows of one listing; the other hashes are held as digests. The record
// number does not enter the fingerprint, so the same data in another order keeps its fingerprints.
// A file has many rows, and fresh memory costs more to fill than most of what a row computes: the
// texts rows repeat (profile, version, listing key, currency) are held once and a row points at
// them, read through their accessors.
struct ImportNormalizedRow {
    // Record number in the file; the header is 1.
    qint64 rowIndex = 0;
    ImportRowDigest rowFingerprint;
    std::optional<ImportRowDigest> bookingReference;
    ImportRowClass rowClass = ImportRowClass::unsupported;
    // The raw confirmation code, kept only when 1..160 characters long.
    std::optional<QString> confirmationCode;
    ImportNormalizedComponents components;
    ImportRowAttributes attributes;
    // Without repeats, in catalogue order (earnings rows: in the order first raised).
    QList<ImportResultCode> resultCodes;

    std::optional<engine::LocalDate> transactionDate() const { return unpackedDate(m_dates[0]); }
    void setTransactionDate(const std::optional<engine::LocalDate>& date) {
        m_dates[0] = packedDate(date);
    }
    std::optional<engine::LocalDate> bookingDate() const { return unpackedDate(m_dates[1]); }
    void setBookingDate(const std::optional<engine::LocalDate>& date) {
        m_dates[1] = packedDate(date);
    }
    std::optional<engine::LocalDate> startDate() const { return unpackedDate(m_dates[2]); }
    void setStartDate(const std::optional<engine::LocalDate>& date) {
        m_dates[2] = packedDate(date);
    }
    std::optional<engine::LocalDate> endDate() const { return unpackedDate(m_dates[3]); }
    void setEndDate(const std::optional<engine::LocalDate>& date) { m_dates[3] = packedDate(date); }

    const QString& profileId() const { return m_profileId.text(); }
    void setProfileId(ImportRowText id) { m_profileId = std::move(id); }
    const QString& profileVersion() const { return m_profileVersion.text(); }
    void setProfileVersion(ImportRowText version) { m_profileVersion = std::move(version); }
    const QString& sourceListingKey() const { return m_sourceListingKey.text(); }
    void setSourceListingKey(ImportRowText key) { m_sourceListingKey = std::move(key); }
    const std::optional<QString>& currencyCode() const { return m_currencyCode.value(); }
    void setCurrencyCode(ImportRowText code) { m_currencyCode = std::move(code); }
    // The currency as the row holds it, to share with its components.
    const ImportRowText& currencyCodeText() const { return m_currencyCode; }
    // A payout reference whose payout adds up exactly (earnings exports only).
    const std::optional<QString>& payoutReference() const { return m_payoutReference.value(); }
    void setPayoutReference(ImportRowText reference) { m_payoutReference = std::move(reference); }

    friend bool operator==(const ImportNormalizedRow&, const ImportNormalizedRow&) = default;

private:
    // A date as year, month and day in one word (a quarter of an optional date's size); zero
    // for none, since no date has day 0.
    static std::uint32_t packedDate(const std::optional<engine::LocalDate>& date) {
        return date ? static_cast<std::uint32_t>(date->year()) << 9 |
                          static_cast<std::uint32_t>(date->month()) << 5 |
                          static_cast<std::uint32_t>(date->day())
                    : 0;
    }
    static std::optional<engine::LocalDate> unpackedDate(std::uint32_t packed) {
        if (packed == 0) {
            return std::nullopt;
        }
        return *engine::LocalDate::create(static_cast<int>(packed >> 9),
                                          static_cast<int>(packed >> 5 & 15),
                                          static_cast<int>(packed & 31));
    }

    // Transaction, booking, start and end date.
    std::array<std::uint32_t, 4> m_dates{};
    ImportRowText m_profileId;
    ImportRowText m_profileVersion;
    ImportRowText m_sourceListingKey;
    ImportRowText m_currencyCode;
    ImportRowText m_payoutReference;
};

// The semantic key of a field that a row could not read, and why.
struct ImportFieldIssue {
    QString headerKey;
    ImportResultCode code;
    qint64 rowIndex = 0;

    friend bool operator==(const ImportFieldIssue&, const ImportFieldIssue&) = default;
};

}  // namespace corvel::workflows
