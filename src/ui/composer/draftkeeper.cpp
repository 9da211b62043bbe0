/*
 * Saves a box's text under a key in the settings, through a single-shot timer that each change
 * restarts, and loads the stored text when the key changes. The text is reached only through the
 * two callbacks, so they must still work when the destructor flushes. setKey has to come first:
 * changes before it are ignored, as there is no key to save under.
 */
#include "ui/composer/draftkeeper.h"

#include "core/composer/boxrules.h"
#include "core/feed/drafts.h"
#include "core/platform/settings.h"
#include "core/platform/utf8text.h"

#include <QCoreApplication>

namespace talvo {

DraftKeeper::DraftKeeper(std::function<QString()> read, std::function<void(const QString &)> write, Settings &settings,
                         Clock clock, QObject *parent)
    : QObject(parent)
    , m_read(std::move(read))
    , m_write(std::move(write))
    , m_settings(settings)
    , m_clock(std::move(clock))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(writeDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &DraftKeeper::flush);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DraftKeeper::flush);
}

DraftKeeper::~DraftKeeper() { flush(); }

void DraftKeeper::setKey(const QString &key)
{
    if (m_keyed && key == m_key)
        return;
    // The waiting text belongs to the old key, so it is written before m_key changes; afterwards
    // it would land under the new one.
    flush();
    const QString previous = m_key;
    const bool keyed = m_keyed;
    m_key = key;
    m_keyed = true;
    const QDateTime now = m_clock();
    const QString stored = draftText(key, m_settings, now);
    const QString typed = m_read();
    const bool carries = keyed && previous == Drafts::conversationKey(std::nullopt)
        && key.startsWith(QStringLiteral("conversation:")) && stored.isEmpty() && trimmedNonEmpty(typed);
    // The box already shows the carried text, so m_write is not called: the text is stored under
    // its new key and the old draft emptied.
    if (carries) {
        saveDraft(capped(typed), key, m_settings, now);
        saveDraft(QString(), previous, m_settings, now);
        return;
    }
    m_write(stored);
}

void DraftKeeper::textChanged()
{
    if (!m_keyed)
        return;
    m_pending = true;
    m_timer.start();
}

void DraftKeeper::flush()
{
    m_timer.stop();
    if (!m_pending)
        return;
    m_pending = false;
    saveDraft(capped(m_read()), m_key, m_settings, m_clock());
}

QString DraftKeeper::capped(const QString &text)
{
    // A UTF-16 unit is at most three bytes of UTF-8: most texts need no encoding to know.
    if (text.size() * 3 <= largestDraftBytes)
        return text;
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() <= largestDraftBytes)
        return text;
    // If a two-byte character fills bytes 99,999 and 100,000, the second is a continuation byte:
    // end steps back to 99,999 and the whole character is left out.
    qsizetype end = largestDraftBytes;
    while (end > 0 && (quint8(bytes.at(end)) & 0xC0) == 0x80)
        --end; // back to the first byte of the character cut through
    return textFromUtf8(QByteArrayView(bytes).first(end));
}

void DraftKeeper::appendSaid(const QString &key, const QString &said, Settings &settings, const QDateTime &now)
{
    const QString text = joinSaid(draftText(key, settings, now), said);
    saveDraft(capped(text), key, settings, now);
}

} // namespace talvo
