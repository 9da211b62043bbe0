/*
 * Shows one GitHub item as a card: a two-coloured title with its age, the repository with a column
 * badge, and a decision card with a problem line below it. New data comes in through setItem,
 * which leads to showItem; that refreshes the labels and calls makeDecision only if the decision's
 * content differs. The decision card's callbacks leave as the chosen and putOff signals, so the
 * card itself starts nothing. Heights are worked out from the width all the way down, as both the
 * title and the decision card wrap.
 */
#include "ui/pages/github/githubcard.h"

#include "core/records/taskfacts.h"
#include "ui/design/actionrunner.h"
#include "ui/design/askcard.h"
#include "ui/design/figures.h"
#include "ui/design/fonts.h"
#include "ui/design/lineinview.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

namespace talvo {

namespace {

// Also used with headerGap to indent the second row: 16 + 10 = 26 px puts the repository name
// under the title's first letter.
constexpr int cardMarkSide = 16;
constexpr int headerGap = 10;
constexpr int titleLines = 2;

QFont titleFont() { return systemFont(15, QFont::DemiBold); }

// The GitHub mark in its 16 px square.
class GitHubMark : public QWidget
{
public:
    explicit GitHubMark(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(cardMarkSide, cardMarkSide);
        setAccessibleName(GitHubCard::tr("GitHub"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintImage(painter, QRectF(rect()), QStringLiteral("Brands/github"));
    }
};

// The header's title as plain text in two colours, the author's part in the secondary one,
// wrapped to at most two lines, the second cut with "…" when the rest does not fit.
class TitleText : public QWidget
{
public:
    explicit TitleText(QWidget *parent)
        : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // `primaryFrom` is the index in `text` where the brighter part starts; 0 means the whole title
    // is bright. Setting the same values again costs no layout or repaint.
    void setText(const QString &text, qsizetype primaryFrom)
    {
        if (text == m_text && primaryFrom == m_primaryFrom)
            return;
        m_text = text;
        m_primaryFrom = primaryFrom;
        updateGeometry();
        update();
    }
    const QString &text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    // Counts the lines that would be painted at this width, so measuring and painting cannot
    // disagree. Two lines at a spacing of 18.4 px give 36.8, rounded up to 37; an empty title
    // gives 0.
    int heightForWidth(int width) const override
    {
        const QFontMetricsF metrics(titleFont());
        return int(std::ceil(metrics.lineSpacing() * lines(width).size()));
    }
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }
    QSize minimumSizeHint() const override { return {40, heightForWidth(40)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QFont font = titleFont();
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        // drawText with a point takes the baseline, not the top, so the first line starts one
        // ascent down.
        qreal y = metrics.ascent();
        // Counts the characters of the lines already drawn, so `at + i` is an index into the whole
        // title. This holds because lines() returns every line but the last as an uncut piece of
        // m_text.
        qsizetype at = 0;
        for (const QString &line : lines(width())) {
            // A line is drawn piece by piece: the author's part, then the rest.
            qreal x = 0;
            for (qsizetype i = 0; i < line.size();) {
                const bool secondary = at + i < m_primaryFrom;
                // With m_primaryFrom at 6 and a first line of 20 characters, the pieces are 0 to 6
                // in the secondary colour and 6 to 20 in the primary one. An author's part longer
                // than the line ends at the line's end and goes on in the next.
                qsizetype end = secondary ? std::min(line.size(), m_primaryFrom - at) : line.size();
                const QString piece = line.mid(i, end - i);
                painter.setPen(secondary ? Palette::textTertiary : Palette::text);
                painter.drawText(QPointF(x, y), piece);
                x += metrics.horizontalAdvance(piece);
                i = end;
            }
            at += line.size();
            y += metrics.lineSpacing();
        }
    }

private:
    // The lines shown at `width`; the last one cut when the text needs more.
    QStringList lines(int width) const
    {
        QStringList shown;
        if (m_text.isEmpty() || width <= 0)
            return shown;
        QTextLayout layout(m_text, titleFont());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (shown.size() == titleLines - 1) {
                // The last line takes all the text that is left, not just what fits, because
                // elidedText adds the "…" only to text that is too wide.
                const QString rest = m_text.mid(line.textStart());
                const bool more = line.textStart() + line.textLength() < m_text.size();
                shown.append(more ? QFontMetricsF(titleFont()).elidedText(rest, Qt::ElideRight, width) : rest);
                break;
            }
            shown.append(m_text.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        return shown;
    }

    QString m_text;
    qsizetype m_primaryFrom = 0;
};

// A board column's name on a small capsule.
class Badge : public QLabel
{
public:
    explicit Badge(QWidget *parent)
        : QLabel(parent)
    {
        // Keeps markup characters in a column name from being read as rich text.
        setTextFormat(Qt::PlainText);
        setFont(fontFor(FontRole::caption));
        setContentsMargins(8, 2, 8, 2);
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, Palette::textSecondary);
        setPalette(colours);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::white08);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // The capsule's painter must end before QLabel paints its text, as a widget can have only
        // one active painter at a time.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

QList<CardOption> GitHubCard::optionsFor(const GitHubWork::Item &item)
{
    QList<CardOption> options;
    // The action's own words serve as both label and answer, so the receiver gets back the text
    // the button shows.
    if (const std::optional<QString> action = item.action())
        options.append(CardOption{*action, *action, std::nullopt, true, CardOption::Role::plain});
    // The answer "open" is not translated: GroupPane::choose compares against it, so the two must
    // change together. An item whose link webURL turns down gets no such option.
    if (GitHubWork::webURL(item.url))
        options.append(
            CardOption{tr("Open on GitHub"), QStringLiteral("open"), std::nullopt, false, CardOption::Role::plain});
    return options;
}

QString GitHubCard::titleOf(const GitHubWork::Item &item, qsizetype *primaryFrom)
{
    QString author;
    // Only review requests with a known author start with a name. Author "octo", number 12 and
    // title "Fix crash" give "octo  #12 Fix crash" with primaryFrom 6: four letters and two
    // spaces.
    if (item.list == GitHubWork::Item::List::reviews && item.author)
        author = GitHubWork::oneLine(*item.author) + QStringLiteral("  ");
    if (primaryFrom)
        *primaryFrom = author.size();
    return author + u'#' + QString::number(item.number) + u' ' + GitHubWork::oneLine(item.title);
}

// Members are initialised in the header's order, so m_area must stay declared before m_areaLayout
// and m_problem, which are built on it.
GitHubCard::GitHubCard(GitHubWork::Item item, QDateTime now, QWidget *parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_now(std::move(now))
    , m_title(new TitleText(this))
    , m_elapsed(new FigureLabel(fontFor(FontRole::caption), Palette::textTertiary, this))
    , m_repo(makePlainLabel({}, fontFor(FontRole::body), Palette::textTertiary, this))
    , m_badge(new Badge(this))
    , m_area(new QWidget(this))
    , m_areaLayout(new QVBoxLayout(m_area))
    , m_problem(makePlainLabel({}, fontFor(FontRole::caption), Palette::errorText, m_area))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 20);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(headerGap);
    header->addWidget(new GitHubMark(this), 0, Qt::AlignTop);
    header->addWidget(m_title, 1);
    header->addWidget(m_elapsed, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto *second = new QHBoxLayout;
    second->setContentsMargins(cardMarkSide + headerGap, 4, 0, 0);
    second->setSpacing(8);
    second->addWidget(m_repo);
    second->addWidget(m_badge);
    second->addStretch(1);
    layout->addLayout(second);

    // The decision area: 16 px, a faint line (painted by the card), 14 px, the decision card.
    layout->addSpacing(16);
    m_areaLayout->setContentsMargins(0, 14, 0, 0);
    m_areaLayout->setSpacing(0);
    m_problem->setWordWrap(true);
    m_problem->setContentsMargins(0, 8, 0, 0);
    scrollsIntoViewWhenShown(*m_problem);
    m_areaLayout->addWidget(m_problem);
    layout->addWidget(m_area);

    setFocusPolicy(Qt::NoFocus);
    // This first call finds no decision card and so always makes one. Later code, such as setBusy,
    // relies on m_decision being set.
    showItem();
    setProblem(std::nullopt);
}

void GitHubCard::setItem(const GitHubWork::Item &item)
{
    if (item == m_item)
        return;
    m_item = item;
    showItem();
}

void GitHubCard::showItem()
{
    qsizetype primaryFrom = 0;
    const QString title = titleOf(m_item, &primaryFrom);
    static_cast<TitleText *>(m_title)->setText(title, primaryFrom);
    // Escaped because a tooltip that looks like HTML is shown as rich text, and the title comes
    // from outside.
    m_title->setToolTip(title.toHtmlEscaped());
    m_repo->setText(m_item.repoName());
    const std::optional<QString> column = m_item.boardColumn();
    m_badge->setText(column.value_or(QString()));
    m_badge->setVisible(column.has_value());
    setAccessibleName(m_item.spokenLabel());
    // Runs again with the time already held, since a new item can have another update time.
    setNow(m_now);
    // The decision card is made again only when what it says changes.
    const QList<CardOption> options = optionsFor(m_item);
    // The conditional yields a temporary copy, which the reference keeps alive to the end of the
    // method. `shown` therefore does not point into the card that makeDecision deletes.
    const AskContent &shown = m_decision ? m_decision->content() : AskContent{};
    if (!m_decision || shown.kind != m_item.hint() || shown.title != m_item.why() || shown.happened != m_item.blocker()
        || shown.options != options)
        makeDecision();
}

// Replaces the decision card as a whole. The busy flag is carried over from m_busy, so a change of
// words while a job is starting does not make the buttons usable again.
void GitHubCard::makeDecision()
{
    AskContent content;
    content.kind = m_item.hint();
    content.title = m_item.why();
    content.happened = m_item.blocker();
    content.options = optionsFor(m_item);
    content.busy = m_busy;
    content.onChoose = [this](const CardOption &option) { Q_EMIT chosen(option); };
    content.onLater = [this] { Q_EMIT putOff(); };
    delete m_decision;
    m_decision = new AskCard(std::move(content), m_area);
    // Index 0 keeps the decision above the problem line, which the constructor put into the same
    // layout.
    m_areaLayout->insertWidget(0, m_decision);
    updateGeometry();
}

void GitHubCard::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_decision->setBusy(busy);
}

void GitHubCard::setProblem(const std::optional<QString> &problem)
{
    // No problem and an empty problem have the same text, so visibility is compared too.
    // isVisibleTo asks whether the label would show within the card, which gives the right answer
    // even before the card itself is on screen.
    const QString text = problem.value_or(QString());
    if (text == m_problem->text() && m_problem->isVisibleTo(this) == problem.has_value())
        return;
    showProblem(*m_problem, problem);
    updateGeometry();
}

void GitHubCard::setNow(const QDateTime &now)
{
    m_now = now;
    m_elapsed->setVisible(m_item.updated.has_value());
    m_elapsed->setText(elapsedText());
}

QString GitHubCard::elapsedText() const
{
    // Without an update time or a valid clock there is no age to tell; setNow also hides the label
    // when the item has no update time.
    if (!m_item.updated || !m_now.isValid())
        return {};
    // The facts helper takes seconds: an update 90,000 ms before m_now is passed on as 90.0.
    return TaskFacts::elapsedText(double(m_item.updated->msecsTo(m_now)) / 1000.0);
}

int GitHubCard::heightForWidth(int width) const
{
    // The layout answers for its children, the wrapping title and decision card among them.
    return layout()->totalHeightForWidth(width);
}

void GitHubCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), Metrics::cardRadius, Metrics::cardRadius);
    painter.fillPath(card, Palette::card);
    // Read from the area's laid-out position, so the line moves down when the title wraps to a
    // second row. It keeps the layout's 20 px side margins: on a card 500 px wide it runs for 460
    // px.
    const int line = m_area->geometry().top();
    painter.fillRect(QRect(20, line, width() - 40, 1), Palette::white05);
}

void GitHubCard::mousePressEvent(QMouseEvent *event) { event->accept(); }

} // namespace talvo
