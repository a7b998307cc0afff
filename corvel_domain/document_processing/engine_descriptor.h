#pragma once

#include "corvel_domain/core/domain_error.h"

#include <QString>

#include <expected>

namespace corvel::domain {

enum class EngineDelivery { local, remote };

// The engine that produced a text: its app-owned id, version and where it ran.
class EngineDescriptor {
public:
    static constexpr auto kOcrEngineId = "owner_server_ppocrv6_medium";
    static constexpr auto kOcrEngineVersion = "6.0.0";
    static constexpr auto kPdfTextEngineId = "pdfium_native_glyphs_v1";
    static constexpr auto kPdfTextEngineVersion = "1.0.0";

    // Format errors "Invalid app-owned document identifier." and "Invalid engine version."
    // (the version is two to four dot-separated numbers).
    static std::expected<EngineDescriptor, DomainError> create(const QString& engineId,
                                                               const QString& engineVersion,
                                                               EngineDelivery delivery);
    // The engine of an OCR page: the model, with ".1" added to its version when the image was
    // transformed before sending, or the PDF's own text layer.
    static EngineDescriptor forLanPage(bool fromPdfTextLayer, bool imageTransformed);

    const QString& engineId() const { return engineId_; }
    const QString& engineVersion() const { return engineVersion_; }
    EngineDelivery delivery() const { return delivery_; }

    friend bool operator==(const EngineDescriptor&, const EngineDescriptor&) = default;

private:
    EngineDescriptor(QString engineId, QString engineVersion, EngineDelivery delivery)
        : engineId_(std::move(engineId)),
          engineVersion_(std::move(engineVersion)),
          delivery_(delivery) {}

    QString engineId_;
    QString engineVersion_;
    EngineDelivery delivery_;
};

}  // namespace corvel::domain
