/*
 * Offers the speech language as a select and keeps it in step with the stored setting. A pick is
 * written to the settings at once, and a change to that key from anywhere comes back through
 * Settings::changed to showStored().
 */
#include "ui/settings/voicesection.h"

#include "core/composer/voicelanguages.h"
#include "core/platform/settings.h"
#include "ui/design/metrics.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"

#include <QVBoxLayout>

namespace talvo {

namespace {

const QString key = QLatin1String(voiceLanguageKey);
const QString system = QLatin1String(systemVoiceLanguage);

} // namespace

QList<SetOption<QString>> VoiceSection::options()
{
    // The system choice is put in by hand ahead of the known languages, under the same id that
    // showStored() falls back to.
    QList<SetOption<QString>> made{{system, tr("System language")}};
    for (const VoiceLanguage &language : voiceLanguages())
        made.append({language.id, language.name});
    return made;
}

VoiceSection::VoiceSection(std::optional<QString> footer, Settings &settings, QWidget *parent, bool cards)
    : QWidget(parent)
    , m_settings(settings)
{
    auto *group = new SetGroup(tr("Voice"), std::move(footer), this);
    group->setCards(cards);
    m_select = new SetSelect<QString>(tr("Speech language"), options(), system);
    group->addRow(new SetRow(tr("Speech language"), m_select));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(group);

    m_select->onPicked(this, [this](const QString &language) { m_settings.setValue(key, language); });
    // The signal names the key that changed, and other keys leave the select alone.
    connect(&settings, &Settings::changed, this, [this](const QString &changed) {
        if (changed == key)
            showStored();
    });
    // The select was built on the system choice, so the stored one has to be shown once here.
    showStored();
}

void VoiceSection::showStored()
{
    const QString stored = m_settings.stringValue(key);
    // Never set reads as the system's language; a value set by other means shows as it is.
    m_select->setSelection(stored.isEmpty() ? system : stored);
}

} // namespace talvo
