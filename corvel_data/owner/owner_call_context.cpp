#include "corvel_data/owner/owner_call_context.h"

#include <atomic>

namespace corvel::data {

struct OwnerCallContext::Node {
    Key key;
    std::shared_ptr<const Node> parent;
    std::shared_ptr<const void> value;
};

OwnerCallContext::Key OwnerCallContext::newKey() {
    static std::atomic<Key> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

bool OwnerCallContext::carries(Key key) const {
    for (const Node* node = head_.get(); node != nullptr; node = node->parent.get()) {
        if (node->key == key) {
            return true;
        }
    }
    return false;
}

OwnerCallContext OwnerCallContext::entering(Key key) const {
    return OwnerCallContext(std::make_shared<const Node>(Node{key, head_, nullptr}));
}

OwnerCallContext OwnerCallContext::entering(Key key, std::shared_ptr<const void> value) const {
    return OwnerCallContext(std::make_shared<const Node>(Node{key, head_, std::move(value)}));
}

std::shared_ptr<const void> OwnerCallContext::valueOf(Key key) const {
    for (const Node* node = head_.get(); node != nullptr; node = node->parent.get()) {
        if (node->key == key && node->value) {
            return node->value;
        }
    }
    return nullptr;
}

}  // namespace corvel::data
