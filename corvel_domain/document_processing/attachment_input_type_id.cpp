#include "corvel_domain/document_processing/attachment_input_type_id.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {
namespace {

constexpr EnumTexts<AttachmentInputTypeId, 4> kTexts{{
    {AttachmentInputTypeId::imageJpeg, "IMAGE_JPEG"},
    {AttachmentInputTypeId::imagePng, "IMAGE_PNG"},
    {AttachmentInputTypeId::imageHeic, "IMAGE_HEIC"},
    {AttachmentInputTypeId::pdf, "PDF"},
}};

}  // namespace

QString attachmentInputTypeIdText(AttachmentInputTypeId value) {
    return enumText(kTexts, value);
}

std::optional<AttachmentInputTypeId> tryParseAttachmentInputTypeId(QStringView text) {
    return enumFromText(kTexts, text);
}

}  // namespace corvel::domain
