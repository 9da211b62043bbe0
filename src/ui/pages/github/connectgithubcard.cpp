/*
 * Builds a rounded card with a mark, a heading, a wrapped sentence and, when the caller passes an
 * action, a button that runs it. The constructor lays everything out once and nothing in the card
 * changes afterwards. Its height depends on its width because the sentence wraps, so the card
 * reports height-for-width and lets its layout work out the figure.
 */
#include "ui/pages/github/connectgithubcard.h"

#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/symbols.h"
#include "ui/settings/setbuttonstyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

namespace {

class Mark : public QWidget
{
public:
    explicit Mark(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintImage(painter, QRectF(rect()), QStringLiteral("Brands/github"));
    }
};

} // namespace

QString ConnectGitHubCard::groupLine()
{
    return tr("See the pull requests waiting for your review and the issues assigned to you here, and hand any of "
              "them to Talvo in one click. Signing in uses GitHub's own page; GitHub's CLI keeps the login.");
}

ConnectGitHubCard::ConnectGitHubCard(const QString &line, std::function<void()> onConnect, QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(tr("Connect GitHub"));
    setAccessibleDescription(line);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new Mark(this), 0, Qt::AlignVCenter);
    top->addWidget(makePlainLabel(tr("Connect GitHub"), systemFont(15, QFont::DemiBold), Palette::text, this), 1);
    layout->addLayout(top);
    layout->addSpacing(8);
    QLabel *words = makePlainLabel(line, fontFor(FontRole::body), Palette::textSecondary, this);
    words->setWordWrap(true);
    layout->addWidget(words);
    // An empty std::function tests as false. m_button then stays null, and so does what button()
    // returns, so callers must check it.
    if (onConnect) {
        layout->addSpacing(14);
        m_button = new QPushButton(tr("Connect GitHub"), this);
        SetButtonStyle::apply(m_button);
        // The lambda holds its own copy of the action, as the constructor's argument is gone by
        // the time of a click.
        connect(m_button, &QPushButton::clicked, this, [onConnect] { onConnect(); });
        layout->addWidget(m_button, 0, Qt::AlignLeft);
    }
}

// The layout's total counts the 20 px margins above and below as well as the wrapped words.
int ConnectGitHubCard::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void ConnectGitHubCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), Metrics::cardRadius, Metrics::cardRadius);
    painter.fillPath(card, Palette::card);
}

// An accepted press stops here instead of being passed on to the parent widget.
void ConnectGitHubCard::mousePressEvent(QMouseEvent *event) { event->accept(); }

} // namespace talvo
