#pragma once

// What a job's card says under its title: its outcome once it has ended (a link to what it
// published, opened in the browser on a click; an error in red; a line of its summary), or
// while it waits or runs a shimmering line of its stage and step above its stage bar.

#include "core/records/job.h"
#include "core/records/joboutcome.h"
#include "ui/design/ownground.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace talvo {

class FadeTruncated;
class Sheen;
class StageBar;
class TextButton;

class JobCardLines : public QWidget
{
    Q_OBJECT
public:
    using OpenLink = std::function<void(const QUrl &)>;

    explicit JobCardLines(const Job &job, QWidget *parent = nullptr);

    void setJob(const Job &job);
    // The flat colour the lines stand on, painted by the moving progress line and stage bar.
    void setGround(Ground ground);
    // Where a link goes; the user's browser by default, and only http or https addresses.
    void setOpenLink(OpenLink open) { m_open = std::move(open); }

    const std::optional<JobOutcome> &outcome() const { return m_outcome; }
    const std::optional<QString> &progress() const { return m_progress; }
    TextButton *link() const { return m_link; }
    FadeTruncated *line() const { return m_line; }
    Sheen *sheen() const { return m_sheen; }
    StageBar *stageBar() const { return m_bar; }

private:
    void rebuild(const Job &job);

    std::optional<JobOutcome> m_outcome;
    std::optional<QString> m_progress;
    OpenLink m_open;
    QVBoxLayout *m_layout;
    TextButton *m_link = nullptr;
    FadeTruncated *m_line = nullptr;
    Sheen *m_sheen = nullptr;
    StageBar *m_bar = nullptr;
    Ground m_ground;
};

// Opens an http or https address in the user's browser, or says over `parent`'s window that no
// browser took it; anything else is left alone.
void openWebLink(QWidget *parent, const QUrl &url);

} // namespace talvo
