#pragma once

#include "brimwell_desktop/composition/session_runtime_service.h"
#include "brimwell_desktop/sessions/retirement_delivery.h"

#include <memory>

namespace brimwell::desktop {

// The composition's view of the delivery of retirement requests to the owner's phone. Creating it
// starts nothing; the root view starts it.
class ProductRetirements final : public RetirementDeliveryService {
public:
    ProductRetirements(std::shared_ptr<trust::TrustRepository> trust,
                       sessions::RetirementDelivery::Options options);
    ~ProductRetirements() override;
    ProductRetirements(const ProductRetirements&) = delete;
    ProductRetirements& operator=(const ProductRetirements&) = delete;

    void start() override;
    int waiting() const override;
    bool delivering() const override;
    void retry() override;
    void dispose() override;

    const std::shared_ptr<sessions::RetirementDelivery>& delivery() const { return delivery_; }

private:
    std::shared_ptr<sessions::RetirementDelivery> delivery_;
};

}  // namespace brimwell::desktop
