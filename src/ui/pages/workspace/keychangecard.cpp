#include "ui/pages/workspace/keychangecard.h"

#include "ui/design/actionrunner.h"
#include "ui/design/askcard.h"
#include "ui/design/optionpill.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace talvo {

namespace {

QString capitalisedName(const QString &name)
{
    // The first code point, so that a letter outside the basic plane is not split.
    const qsizetype first = !name.isEmpty() && name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(first).toUpper() + name.mid(first);
}

bool isEnter(const QKeyEvent *key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

} // namespace

QString KeyChangeCard::title(const QString &name) { return capitalisedName(name) + tr("\u2019s Talvo has a new key"); }

QString KeyChangeCard::happened(const QString &name)
{
    return tr("Your Talvo doesn\u2019t trust their Talvo until you compare this key with %1, in person or by phone, "
              "every character.")
        .arg(capitalisedName(name));
}

KeyChangeCard::KeyChangeCard(SpherePin pin, QWidget *head, Actions actions, QWidget *parent)
    : InlineCardFrame(parent)
    , m_pin(std::move(pin))
    , m_actions(std::move(actions))
    , m_head(new CardHead(head))
{
    const CardOption matches{tr("It matches"), QStringLiteral("It matches"),
                             tr("Your Talvo trusts their Talvo with this key from now on."), false,
                             CardOption::Role::plain};
    AskContent content;
    content.kind = tr("New key");
    // Compared character by character: whole, wrapped, in the mono face, never in a box that
    // scrolls or cuts it short.
    content.detail = m_pin.changedTo;
    content.title = title(m_pin.owner);
    content.happened = happened(m_pin.owner);
    content.options = {matches};
    content.explains = true;
    content.keyboardEnabled = false;
    content.onChoose = [this](const CardOption &) { trust(); };
    content.onLater = [this] {
        if (m_actions.later)
            m_actions.later();
    };
    m_ask = new AskCard(std::move(content));
    column()->addWidget(m_head);
    column()->addWidget(m_ask);
    setAccessibleName(title(m_pin.owner));

    // The pill answers Space and a click only, and its tooltip names no key.
    OptionPill *pill = m_ask->pills().constFirst();
    pill->setToolTip(matches.detail.value_or(QString()));
    pill->installEventFilter(this);
}

std::optional<QString> KeyChangeCard::problem() const
{
    if (problemLabel()->isHidden())
        return std::nullopt;
    return problemLabel()->text();
}

void KeyChangeCard::trust()
{
    if (m_busy || !m_pin.changedTo || !m_actions.trust)
        return;
    if (!m_actions.hasRunner || !m_actions.hasRunner())
        return;
    setBusy(true);
    QPointer<KeyChangeCard> self(this);
    runAction(nullptr, problemLabel(),
              [self, trust = m_actions.trust, done = m_actions.done, owner = m_pin.owner,
               fingerprint = *m_pin.changedTo]() -> QCoro::Task<> {
                  // Busy ends whatever the outcome; on success only after the host was told.
                  const auto ended = qScopeGuard([self] {
                      if (self)
                          self->setBusy(false);
                  });
                  co_await trust(owner, fingerprint);
                  // A card taken away meanwhile tells no one: its host may be gone too.
                  if (self && done)
                      done();
              });
}

void KeyChangeCard::setBusy(bool busy)
{
    m_busy = busy;
    m_ask->setBusy(busy);
}

bool KeyChangeCard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent *>(event)))
        return true;
    return InlineCardFrame::eventFilter(watched, event);
}

void KeyChangeCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !event->isAutoRepeat()) {
        if (m_actions.later)
            m_actions.later();
        event->accept();
        return;
    }
    InlineCardFrame::keyPressEvent(event);
}

} // namespace talvo
