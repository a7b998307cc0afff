#pragma once

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace corvel::workflows {

// An immutable sorted map whose versions share every node they have in common: setting one key
// copies only the path from the root to that key (a balanced AVL tree), so a long series of
// states that each differ from the one before in a few keys costs memory per change, not per
// key. Iteration is in ascending key order (operator< of K). Copies are cheap and may be handed
// to other threads; nothing is ever modified in place.
template <typename K, typename V>
class SharedSortedMap {
public:
    SharedSortedMap() = default;

    // From pairs already in ascending key order with no key repeated.
    static SharedSortedMap fromSorted(const std::vector<std::pair<K, V>>& pairs) {
        SharedSortedMap map;
        map.root_ = buildBalanced(pairs, 0, pairs.size());
        return map;
    }

    qsizetype size() const { return sizeOf(root_); }
    bool isEmpty() const { return root_ == nullptr; }

    // The value under the key, or null when the key is absent.
    const V* find(const K& key) const {
        const Node* node = root_.get();
        while (node != nullptr) {
            if (key < node->key) {
                node = node->left.get();
            } else if (node->key < key) {
                node = node->right.get();
            } else {
                return &node->value;
            }
        }
        return nullptr;
    }

    // A new map: this one with the key set to the value (added or replaced).
    SharedSortedMap with(const K& key, V value) const {
        SharedSortedMap map;
        map.root_ = insert(root_, key, std::move(value));
        return map;
    }

    // Calls action(key, value) in ascending key order.
    template <typename Action>
    void forEach(Action&& action) const {
        walk(root_.get(), action);
    }

    // True when both are the very same version (not merely equal contents).
    bool isSameObject(const SharedSortedMap& other) const { return root_ == other.root_; }

private:
    struct Node;
    using Link = std::shared_ptr<const Node>;

    struct Node {
        K key;
        V value;
        Link left;
        Link right;
        int height = 1;
        qsizetype size = 1;
    };

    // The recursion is as deep as the tree is high, which is logarithmic in its size.
    template <typename Action>
    static void walk(const Node* node, Action& action) {
        while (node != nullptr) {
            walk(node->left.get(), action);
            action(node->key, node->value);
            node = node->right.get();
        }
    }

    static int heightOf(const Link& node) { return node ? node->height : 0; }
    static qsizetype sizeOf(const Link& node) { return node ? node->size : 0; }

    static Link make(K key, V value, Link left, Link right) {
        auto node = std::make_shared<Node>();
        node->height = 1 + std::max(heightOf(left), heightOf(right));
        node->size = 1 + sizeOf(left) + sizeOf(right);
        node->key = std::move(key);
        node->value = std::move(value);
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    // A node over two subtrees whose heights differ by at most two, rebalanced.
    static Link balance(K key, V value, Link left, Link right) {
        if (heightOf(left) > heightOf(right) + 1) {
            if (heightOf(left->left) >= heightOf(left->right)) {
                return make(left->key, left->value, left->left,
                            make(std::move(key), std::move(value), left->right, std::move(right)));
            }
            const Link& middle = left->right;
            return make(middle->key, middle->value,
                        make(left->key, left->value, left->left, middle->left),
                        make(std::move(key), std::move(value), middle->right, std::move(right)));
        }
        if (heightOf(right) > heightOf(left) + 1) {
            if (heightOf(right->right) >= heightOf(right->left)) {
                return make(right->key, right->value,
                            make(std::move(key), std::move(value), std::move(left), right->left),
                            right->right);
            }
            const Link& middle = right->left;
            return make(middle->key, middle->value,
                        make(std::move(key), std::move(value), std::move(left), middle->left),
                        make(right->key, right->value, middle->right, right->right));
        }
        return make(std::move(key), std::move(value), std::move(left), std::move(right));
    }

    static Link insert(const Link& node, const K& key, V value) {
        if (!node) {
            return make(key, std::move(value), nullptr, nullptr);
        }
        if (key < node->key) {
            return balance(node->key, node->value, insert(node->left, key, std::move(value)),
                           node->right);
        }
        if (node->key < key) {
            return balance(node->key, node->value, node->left,
                           insert(node->right, key, std::move(value)));
        }
        return make(node->key, std::move(value), node->left, node->right);
    }

    static Link buildBalanced(const std::vector<std::pair<K, V>>& pairs, std::size_t from,
                              std::size_t to) {
        if (from >= to) {
            return nullptr;
        }
        const std::size_t middle = from + (to - from) / 2;
        return make(pairs[middle].first, pairs[middle].second, buildBalanced(pairs, from, middle),
                    buildBalanced(pairs, middle + 1, to));
    }

    Link root_;
};

}  // namespace corvel::workflows
