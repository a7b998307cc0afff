#include "corvel_workflows/imports/csv/import_row_digest.h"

namespace corvel::workflows {
namespace {

constexpr char kRowDigestHexDigits[] = "0123456789abcdef";

}  // namespace

QString ImportRowDigest::hex() const {
    return base::toLowerHex(m_bytes);
}

void ImportRowDigest::appendHex(QByteArray& out) const {
    const qsizetype start = out.size();
    out.resize(start + qsizetype{2} * static_cast<qsizetype>(m_bytes.size()));
    char* target = out.data() + start;
    for (const std::uint8_t byte : m_bytes) {
        *target++ = kRowDigestHexDigits[byte >> 4];
        *target++ = kRowDigestHexDigits[byte & 0x0f];
    }
}

}  // namespace corvel::workflows
