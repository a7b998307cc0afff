#pragma once

#include "corvel_domain/contracts/feedback/support_slot.h"
#include "corvel_domain/core/domain_id.h"

namespace corvel::domain {

// The installation's credential towards the OCR feedback service, created once and kept in
// the support slot "client".
class OcrFeedbackIdentity {
public:
    // Reads the slot; an empty slot gets a new identity stored only if it is still empty, so
    // concurrent first openings all end with the one identity that won. A stored text that is
    // not a valid identity is refused with "Private feedback identity is unavailable." and
    // left untouched; the slot's own failures pass through unchanged.
    static std::expected<OcrFeedbackIdentity, DomainError> open(SupportSlot& slot);

    const DomainId& clientId() const { return clientId_; }
    QString authorization() const { return QStringLiteral("Bearer ") + token_; }
    QString tokenHash() const;
    QString toString() const {
        return QStringLiteral("OcrFeedbackIdentity(credential: <private>)");
    }

private:
    OcrFeedbackIdentity(DomainId clientId, QString token)
        : clientId_(std::move(clientId)), token_(std::move(token)) {}

    DomainId clientId_;
    QString token_;
};

}  // namespace corvel::domain
