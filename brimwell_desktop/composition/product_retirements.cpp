#include "brimwell_desktop/composition/product_retirements.h"

namespace brimwell::desktop {

ProductRetirements::ProductRetirements(std::shared_ptr<trust::TrustRepository> trust,
                                       sessions::RetirementDelivery::Options options)
    : delivery_(sessions::RetirementDelivery::create(std::move(trust), std::move(options))) {}

// A pass still running holds the deliverer; disposing it stops the pass at its next step.
ProductRetirements::~ProductRetirements() {
    delivery_->dispose();
}

void ProductRetirements::start() {
    delivery_->start();
}

int ProductRetirements::waiting() const {
    return delivery_->pendingCount();
}

bool ProductRetirements::delivering() const {
    return delivery_->running();
}

void ProductRetirements::retry() {
    delivery_->retry();
}

void ProductRetirements::dispose() {
    delivery_->dispose();
}

}  // namespace brimwell::desktop
