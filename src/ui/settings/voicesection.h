#pragma once

// The voice settings: the language voice input writes down what it hears in, stored under
// "voice.language" ("system" for the system's own language) as soon as it is picked.

#include "ui/settings/setselect.h"

#include <QWidget>

#include <optional>

namespace talvo {

class Settings;

class VoiceSection : public QWidget
{
    Q_OBJECT
public:
    // `cards`: as a settings page's cards (the default), else as a plain form section.
    explicit VoiceSection(std::optional<QString> footer, Settings &settings, QWidget *parent = nullptr,
                          bool cards = true);

    SetSelect<QString> &select() const { return *m_select; }
    // The choices, "System language" first.
    static QList<SetOption<QString>> options();

private:
    void showStored();

    Settings &m_settings;
    SetSelect<QString> *m_select;
};

} // namespace talvo
