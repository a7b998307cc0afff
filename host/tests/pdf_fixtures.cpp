#include "host/tests/pdf_fixtures.h"

#include <QCryptographicHash>

#include <array>
#include <utility>

namespace brimwell::host::testing {

namespace {

QByteArray pageContent(const PdfPageShape& page, int number) {
    QByteArray content = "0.9 0.93 1 rg 40 " + QByteArray::number(page.height - 110) + " " +
                         QByteArray::number(page.width - 80) + " 60 re f 0 g\n";
    content += "BT /F1 20 Tf 50 " + QByteArray::number(page.height - 90) + " Td (Statement page " +
               QByteArray::number(number) + ") Tj ET\n";
    for (int i = 0; i < page.textLines; ++i) {
        const double y = page.height - 140 - i * 14;
        if (y < 40) {
            break;
        }
        content += "BT /F1 10 Tf 50 " + QByteArray::number(y) + " Td (Line " +
                   QByteArray::number(i) + ": cleaning supplies, linen service 123.45 EUR) Tj ET\n";
        if (i % 5 == 0) {
            content += "0 0 0 RG 50 " + QByteArray::number(y - 4) + " m " +
                       QByteArray::number(page.width - 50) + " " + QByteArray::number(y - 4) +
                       " l S\n";
        }
    }
    return content;
}

QByteArray assemblePdf(const QList<QByteArray>& objects, const QByteArray& trailerExtra) {
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) {
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R" +
           trailerExtra + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray rc4(const QByteArray& key, const QByteArray& data) {
    std::array<unsigned char, 256> s{};
    for (int i = 0; i < 256; ++i) {
        s[i] = static_cast<unsigned char>(i);
    }
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xff;
        std::swap(s[i], s[j]);
    }
    QByteArray out(data.size(), '\0');
    for (int n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        out[n] = static_cast<char>(data[n] ^ s[(s[i] + s[j]) & 0xff]);
    }
    return out;
}

QByteArray md5(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

}  // namespace

QByteArray makePdf(const QList<PdfPageShape>& pages) {
    const int fontObject = 3;
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                              {},
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray kids;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const PdfPageShape& page = pages[i];
        const QByteArray content = pageContent(page, static_cast<int>(i + 1));
        const qsizetype pageObject = objects.size() + 1;
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                       QByteArray::number(page.width) + " " + QByteArray::number(page.height) +
                       "] /Rotate " + QByteArray::number(page.rotate) +
                       " /Resources << /Font << /F1 " + QByteArray::number(fontObject) +
                       " 0 R >> >> /Contents " + QByteArray::number(pageObject + 1) + " 0 R >>");
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" +
                       content + "endstream");
        kids += QByteArray::number(pageObject) + " 0 R ";
    }
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    return assemblePdf(objects, {});
}

QByteArray makePasswordPdf() {
    static const QByteArray padding =
        QByteArray::fromHex("28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a");
    const auto padded = [](const QByteArray& password) { return (password + padding).left(32); };
    const QByteArray id = QByteArray::fromHex("0123456789abcdef0123456789abcdef");
    const qint32 permissions = -44;
    const QByteArray owner = rc4(md5(padded("owner")).left(5), padded("secret"));
    QByteArray p(4, '\0');
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<char>((static_cast<quint32>(permissions) >> (8 * i)) & 0xff);
    }
    const QByteArray key = md5(padded("secret") + owner + p + id).left(5);
    const QByteArray user = rc4(key, padding);
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Filter /Standard /V 1 /R 2 /O <" + owner.toHex() + "> /U <" + user.toHex() + "> /P " +
            QByteArray::number(permissions) + " >>",
    };
    return assemblePdf(objects, " /Encrypt 4 0 R /ID [<" + id.toHex() + "> <" + id.toHex() + ">]");
}

}  // namespace brimwell::host::testing
