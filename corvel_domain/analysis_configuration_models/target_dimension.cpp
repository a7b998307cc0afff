#include "corvel_domain/analysis_configuration_models/target_dimension.h"

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/core/domain_id.h"

namespace corvel::domain {

namespace {

constexpr base::EnumTextEntry names[]{
    {TargetDimensionKind::overall, "overall"},
    {TargetDimensionKind::month, "month"},
    {TargetDimensionKind::season, "season"},
    {TargetDimensionKind::dayClassification, "dayClassification"},
    {TargetDimensionKind::dateTag, "dateTag"},
};

// ^[a-z][a-z0-9_.-]{2,63}$
bool isStableId(QStringView text) {
    if (text.size() < 3 || text.size() > 64) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool lower = c >= u'a' && c <= u'z';
        const bool other = (c >= u'0' && c <= u'9') || c == u'_' || c == u'.' || c == u'-';
        if (!lower && (i == 0 || !other)) {
            return false;
        }
    }
    return true;
}

// ^(0[1-9]|1[0-2])$ as its number, else nullopt.
std::optional<int> storedMonth(QStringView key) {
    if (key.size() != 2 || key[0].unicode() < u'0' || key[0].unicode() > u'1' ||
        key[1].unicode() < u'0' || key[1].unicode() > u'9') {
        return std::nullopt;
    }
    const int month = (key[0].unicode() - u'0') * 10 + (key[1].unicode() - u'0');
    if (month < 1 || month > 12) {
        return std::nullopt;
    }
    return month;
}

}  // namespace

base::EnumTextTable enumTextTable(TargetDimensionKind) {
    return {"TargetDimensionKind", names};
}

QString targetDimensionKindName(TargetDimensionKind kind) {
    return base::enumText(kind);
}

std::optional<TargetDimensionKind> targetDimensionKindFromName(QStringView name) {
    return base::parseEnumText<TargetDimensionKind>(name);
}

TargetDimension TargetDimension::overall() {
    return TargetDimension(TargetDimensionKind::overall, std::nullopt);
}

TargetDimension TargetDimension::month(int month) {
    if (month < 1 || month > 12) {
        throw ArgumentError(QStringLiteral("month"), QStringLiteral("must be between 1 and 12"),
                            QString::number(month));
    }
    return TargetDimension(TargetDimensionKind::month,
                           QStringLiteral("%1").arg(month, 2, 10, QChar(u'0')));
}

std::expected<TargetDimension, DomainError> TargetDimension::fromPersisted(
    QStringView kindName, const std::optional<QString>& key) {
    const auto kind = targetDimensionKindFromName(kindName);
    if (!kind) {
        return std::unexpected(DomainError::argument(
            QStringLiteral("kindName"), QStringLiteral("Unknown target dimension kind."),
            kindName.toString()));
    }
    switch (*kind) {
        case TargetDimensionKind::overall:
            if (!key) {
                return overall();
            }
            break;
        case TargetDimensionKind::month:
            if (key) {
                if (const auto number = storedMonth(*key)) {
                    return month(*number);
                }
            }
            break;
        case TargetDimensionKind::season:
        case TargetDimensionKind::dayClassification:
            if (key) {
                if (!isStableId(*key)) {
                    return std::unexpected(DomainError::argument(
                        QStringLiteral("stableId"), QStringLiteral("invalid stable ID"), *key));
                }
                return TargetDimension(*kind, *key);
            }
            break;
        case TargetDimensionKind::dateTag:
            if (key) {
                auto id = DomainId::parse(*key);
                if (!id) {
                    return std::unexpected(id.error());
                }
                return TargetDimension(*kind, id->text());
            }
            break;
    }
    return std::unexpected(DomainError::format(QStringLiteral("invalid_target_dimension")));
}

}  // namespace corvel::domain
