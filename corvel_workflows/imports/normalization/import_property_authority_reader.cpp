#include "corvel_workflows/imports/normalization/import_property_authority_reader.h"

#include "corvel_data/repositories/sql_property_scope_repository.h"

namespace corvel::workflows {
namespace {

class ScopeRepositoryPropertyAuthorityReader final : public ImportPropertyAuthorityReader {
public:
    explicit ScopeRepositoryPropertyAuthorityReader(const data::SqlPropertyScopeRepository& scopes)
        : m_scopes(&scopes) {}

    Result properties(const domain::DomainId& portfolioId) const override {
        const auto read = m_scopes->properties(portfolioId, /*includeArchived=*/true);
        if (const auto* rejected = read.rejected()) {
            return std::unexpected(ImportNormalizationContextFailure{
                rejected->failure().code(), rejected->failure().retryable()});
        }
        return read.value();
    }

private:
    const data::SqlPropertyScopeRepository* m_scopes;
};

}  // namespace

std::unique_ptr<ImportPropertyAuthorityReader> makeScopeRepositoryPropertyAuthorityReader(
    const data::SqlPropertyScopeRepository& scopes) {
    return std::make_unique<ScopeRepositoryPropertyAuthorityReader>(scopes);
}

}  // namespace corvel::workflows
