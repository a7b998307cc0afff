#pragma once

#include "corvel_domain/imports/import_enums.h"
#include "corvel_workflows/imports/csv/import_row_text.h"

#include <QString>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace corvel::workflows {

// One money component of a normalised row. Its currency is one of the few texts rows share.
class ImportNormalizedComponent {
public:
    ImportNormalizedComponent() = default;
    ImportNormalizedComponent(domain::ImportFinancialComponent kind, std::int64_t minorUnits,
                              ImportRowText currencyCode)
        : kind(kind), minorUnits(minorUnits), m_currencyCode(std::move(currencyCode)) {}

    domain::ImportFinancialComponent kind{};
    std::int64_t minorUnits = 0;
    const QString& currencyCode() const { return m_currencyCode.text(); }

    friend bool operator==(const ImportNormalizedComponent&,
                           const ImportNormalizedComponent&) = default;

private:
    ImportRowText m_currencyCode;
};

// The money components of one row, in order. A row has one or two, held in place; a longer list
// moves whole to the heap. A file's rows are many, so a heap block per row would cost more than
// the components themselves.
class ImportNormalizedComponents {
public:
    using value_type = ImportNormalizedComponent;
    using iterator = ImportNormalizedComponent*;
    using const_iterator = const ImportNormalizedComponent*;

    ImportNormalizedComponents() = default;
    ImportNormalizedComponents(std::initializer_list<ImportNormalizedComponent> components) {
        for (const ImportNormalizedComponent& component : components) {
            append(component);
        }
    }
    ImportNormalizedComponents(const ImportNormalizedComponents& other)
        : m_inline(other.m_inline),
          m_spill(other.m_spill ? std::make_unique<Spill>(*other.m_spill) : nullptr),
          m_size(other.m_size) {}
    ImportNormalizedComponents(ImportNormalizedComponents&& other) noexcept
        : m_inline(std::move(other.m_inline)),
          m_spill(std::move(other.m_spill)),
          m_size(other.m_size) {
        other.m_size = 0;
    }
    ImportNormalizedComponents& operator=(const ImportNormalizedComponents& other) {
        if (this != &other) {
            ImportNormalizedComponents copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    ImportNormalizedComponents& operator=(ImportNormalizedComponents&& other) noexcept {
        m_inline = std::move(other.m_inline);
        m_spill = std::move(other.m_spill);
        m_size = other.m_size;
        other.m_size = 0;
        return *this;
    }
    ~ImportNormalizedComponents() = default;

    void append(ImportNormalizedComponent component) {
        if (m_spill) {
            m_spill->push_back(std::move(component));
        } else if (m_size < kInlineCapacity) {
            m_inline[static_cast<std::size_t>(m_size)] = std::move(component);
        } else {
            m_spill = std::make_unique<Spill>(std::make_move_iterator(m_inline.begin()),
                                              std::make_move_iterator(m_inline.end()));
            m_inline = {};
            m_spill->push_back(std::move(component));
        }
        ++m_size;
    }

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    iterator begin() { return m_spill ? m_spill->data() : m_inline.data(); }
    iterator end() { return begin() + m_size; }
    const_iterator begin() const { return m_spill ? m_spill->data() : m_inline.data(); }
    const_iterator end() const { return begin() + m_size; }
    const ImportNormalizedComponent& front() const { return *begin(); }
    const ImportNormalizedComponent& operator[](qsizetype index) const { return begin()[index]; }

    friend bool operator==(const ImportNormalizedComponents& left,
                           const ImportNormalizedComponents& right) {
        if (left.m_size != right.m_size) {
            return false;
        }
        for (qsizetype index = 0; index < left.m_size; ++index) {
            if (!(left[index] == right[index])) {
                return false;
            }
        }
        return true;
    }

private:
    static constexpr qsizetype kInlineCapacity = 2;
    using Spill = std::vector<ImportNormalizedComponent>;

    std::array<ImportNormalizedComponent, kInlineCapacity> m_inline{};
    std::unique_ptr<Spill> m_spill;
    qsizetype m_size = 0;
};

}  // namespace corvel::workflows
