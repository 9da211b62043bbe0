#include "ui/pages/artifacts/web/pdfpage.h"

#include <QBuffer>
#include <QPdfDocument>

namespace talvo {

PdfPage::PdfPage(const QByteArray &bytes, QWidget *parent)
    : QPdfView(parent)
    , m_bytes(new QBuffer(this))
    , m_document(new QPdfDocument(this))
{
    setPageMode(PageMode::MultiPage);
    setZoomMode(ZoomMode::FitToWidth);
    setAccessibleName(tr("PDF document"));
    if (bytes.size() <= maxBytes) {
        // The document reads from the buffer for as long as it shows it.
        m_bytes->setData(bytes);
        m_bytes->open(QIODevice::ReadOnly);
        m_document->load(m_bytes);
    }
    setDocument(m_document);
}

// The document tells the view it closes as it goes: it must go while the view is whole.
PdfPage::~PdfPage()
{
    setDocument(nullptr);
    delete m_document;
}

int PdfPage::pageCount() const
{
    return m_document->status() == QPdfDocument::Status::Ready ? m_document->pageCount() : 0;
}

} // namespace talvo
