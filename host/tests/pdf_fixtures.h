#pragma once

#include <QByteArray>
#include <QList>

namespace brimwell::host::testing {

struct PdfPageShape {
    double width = 612;
    double height = 792;
    int rotate = 0;
    int textLines = 40;
};

// A small PDF written by hand: one page per spec, each with lines of text in
// a built-in font and a few filled boxes.
QByteArray makePdf(const QList<PdfPageShape>& pages);
// A one-page PDF that opens only with the user password "secret"
// (standard security handler, revision 2).
QByteArray makePasswordPdf();

}  // namespace brimwell::host::testing
