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
    writeHex(out.data() + start);
}

char* ImportRowDigest::writeHex(char* out) const {
    for (const std::uint8_t byte : m_bytes) {
        *out++ = kRowDigestHexDigits[byte >> 4];
        *out++ = kRowDigestHexDigits[byte & 0x0f];
    }
    return out;
}

}  // namespace corvel::workflows
