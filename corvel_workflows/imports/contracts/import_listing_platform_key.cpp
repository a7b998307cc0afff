#include "corvel_workflows/imports/contracts/import_listing_platform_key.h"

namespace corvel::workflows {
namespace {

constexpr base::EnumTextEntry kImportListingPlatformKeys[]{
    {ImportListingPlatformKey::airbnb, "airbnb"},
};

}  // namespace

base::EnumTextTable enumTextTable(ImportListingPlatformKey) {
    return {"ImportListingPlatformKey", kImportListingPlatformKeys};
}

QString importListingPlatformKeyText(ImportListingPlatformKey key) {
    return base::enumText(key);
}

QString importListingPlatformDisplayName(ImportListingPlatformKey key) {
    switch (key) {
        case ImportListingPlatformKey::airbnb:
            return QStringLiteral("Airbnb");
    }
    return {};
}

}  // namespace corvel::workflows
