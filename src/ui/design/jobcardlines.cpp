/*
 * Shows a job as one of three things: a link, a plain line, or a shimmering line above a stage
 * bar. The constructor and setJob both lead to rebuild, which throws the old children away and
 * makes those the job now needs. The outcome and progress it stores are what setJob compares the
 * next job with, so children are replaced only when what they say changes.
 */
#include "ui/design/jobcardlines.h"

#include "ui/design/arrivingsaid.h"
#include "ui/design/browseropen.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/stagebar.h"
#include "ui/design/textbutton.h"

#include <QVBoxLayout>

namespace talvo {

void openWebLink(QWidget *parent, const QUrl &url)
{
    if (url.scheme() == u"https" || url.scheme() == u"http")
        openInBrowser(parent, url);
}

JobCardLines::JobCardLines(const Job &job, QWidget *parent)
    : QWidget(parent)
    , m_open([this](const QUrl &url) { openWebLink(this, url); })
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(Metrics::smallGap);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    rebuild(job);
}

void JobCardLines::setJob(const Job &job)
{
    const std::optional<JobOutcome> outcome = JobCard::outcome(job);
    // An outcome rules progress out, here as in rebuild; the two must agree for the comparison
    // below to hold.
    const std::optional<QString> progress = outcome ? std::nullopt : JobCard::progress(job);
    // With the same words the children stay, so the shimmer is not started afresh by each update;
    // only the bar takes the new job.
    if (outcome == m_outcome && progress == m_progress) {
        if (m_bar)
            m_bar->setJob(job, false);
        return;
    }
    rebuild(job);
}

void JobCardLines::setGround(Ground ground)
{
    // Kept as well as passed on, because a later rebuild makes a new sheen and bar that need it.
    m_ground = std::move(ground);
    if (m_sheen)
        m_sheen->setGround(m_ground);
    if (m_bar)
        m_bar->setGround(m_ground);
}

void JobCardLines::rebuild(const Job &job)
{
    m_outcome = JobCard::outcome(job);
    m_progress = m_outcome ? std::nullopt : JobCard::progress(job);
    for (QWidget *child : {static_cast<QWidget *>(m_link), static_cast<QWidget *>(m_line),
                           static_cast<QWidget *>(m_sheen), static_cast<QWidget *>(m_bar)}) {
        // Hidden at once: until it goes it would be drawn under the new line.
        if (child) {
            child->hide();
            // Deleted later, not now: a click on the link may lead through m_open back to here,
            // while the link is still sending its signal.
            child->deleteLater();
        }
    }
    m_link = nullptr;
    m_line = nullptr;
    m_sheen = nullptr;
    m_bar = nullptr;
    // This deletes the layout's items, not the widgets they stood for.
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);

    if (m_outcome && m_outcome->link) {
        QFont font = fontFor(FontRole::label);
        font.setUnderline(true);
        m_link = new TextButton(m_outcome->text, font, Palette::textSecondary, this);
        m_link->setContentsMargins(0, 0, 0, 0);
        const QUrl url = *m_outcome->link;
        // The address is copied, as m_outcome may be replaced, but m_open is read at the click, so
        // a later setOpenLink also holds for this link.
        connect(m_link, &TextButton::clicked, this, [this, url] { m_open(url); });
        m_layout->addWidget(m_link, 0, Qt::AlignLeft);
    } else if (m_outcome) {
        m_line = new FadeTruncated(m_outcome->text, this);
        m_line->setFont(fontFor(FontRole::caption));
        m_line->setColor(m_outcome->failed ? Palette::errorText : Palette::textSecondary);
        m_layout->addWidget(m_line);
    } else if (m_progress) {
        m_sheen = new Sheen(*m_progress, 12, this);
        m_bar = new StageBar(job, false, this);
        if (m_ground) {
            m_sheen->setGround(m_ground);
            m_bar->setGround(m_ground);
        }
        m_layout->addWidget(m_sheen);
        m_layout->addWidget(m_bar);
    }
    setVisible(m_outcome || m_progress);
    updateGeometry();
}

} // namespace talvo
