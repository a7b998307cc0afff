#include "corvel_domain/document_processing/attachment_input_type_id.h"

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {
namespace {

constexpr base::EnumTextEntry kTexts[]{
    {AttachmentInputTypeId::imageJpeg, "IMAGE_JPEG"},
    {AttachmentInputTypeId::imagePng, "IMAGE_PNG"},
    {AttachmentInputTypeId::imageHeic, "IMAGE_HEIC"},
    {AttachmentInputTypeId::pdf, "PDF"},
};

}  // namespace

base::EnumTextTable enumTextTable(AttachmentInputTypeId) {
    return {"AttachmentInputTypeId", kTexts};
}

QString attachmentInputTypeIdText(AttachmentInputTypeId value) {
    return base::enumText(value);
}

std::optional<AttachmentInputTypeId> tryParseAttachmentInputTypeId(QStringView text) {
    return base::parseEnumText<AttachmentInputTypeId>(text);
}

}  // namespace corvel::domain
