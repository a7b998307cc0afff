#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// The detected input type of an attachment revision.
enum class AttachmentInputTypeId { imageJpeg, imagePng, imageHeic, pdf };

// "IMAGE_JPEG", "IMAGE_PNG", "IMAGE_HEIC", "PDF".
QString attachmentInputTypeIdText(AttachmentInputTypeId value);
// Exact match of the text, else nullopt.
std::optional<AttachmentInputTypeId> tryParseAttachmentInputTypeId(QStringView text);

base::EnumTextTable enumTextTable(AttachmentInputTypeId);

}  // namespace corvel::domain
