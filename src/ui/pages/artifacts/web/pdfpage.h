#pragma once

// A PDF artifact: the document read from bytes it owns, shown page after page at the view's
// width. Its links stay inert: Qt PDF 6.4 keeps its link model private. Part of the web
// module.

#include <QPdfView>

class QBuffer;
class QPdfDocument;

namespace talvo {

class PdfPage : public QPdfView
{
    Q_OBJECT
public:
    // Larger documents are not read.
    static constexpr qsizetype maxBytes = 64 * 1024 * 1024;

    explicit PdfPage(const QByteArray &bytes, QWidget *parent = nullptr);
    ~PdfPage() override;

    // Pages of the document shown; 0 when the bytes were not a PDF.
    int pageCount() const;

private:
    QBuffer *m_bytes;
    QPdfDocument *m_document;
};

} // namespace talvo
