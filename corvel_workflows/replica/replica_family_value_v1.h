#pragma once

#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace corvel::workflows {

// One record family's value inside a replica, held without the core knowing its type: only the
// family that made it reads it back. Immutable and shared by copies, so a replica copied into a
// worker copies no family data.
class ReplicaFamilyValueV1 {
public:
    ReplicaFamilyValueV1() = default;

    template <class T>
    static ReplicaFamilyValueV1 of(T value) {
        ReplicaFamilyValueV1 held;
        held.value_ = std::make_shared<const T>(std::move(value));
        held.type_ = &typeid(T);
        return held;
    }

    bool empty() const { return value_ == nullptr; }

    // The held value; reading it as another type is a programmer error.
    template <class T>
    const T& as() const {
        if (value_ == nullptr || *type_ != typeid(T)) {
            throw std::logic_error("replica family value read as another type");
        }
        return *static_cast<const T*>(value_.get());
    }

private:
    std::shared_ptr<const void> value_;
    const std::type_info* type_ = nullptr;
};

}  // namespace corvel::workflows
