#pragma once

#include "core/platform/speechrecognizer.h"

#include <memory>

namespace talvo {

// Speech written down on this computer by PocketSphinx, with the US English model of its
// Debian package. The decoder runs on a thread of its own, fed through a bounded queue: when
// it falls behind, the oldest audio goes (said once in the log). It takes no word hints: its
// model's own words stand.
class PocketSphinxRecognizer : public SpeechRecognizer
{
public:
    // Where the model is looked for; a test may point elsewhere.
    static constexpr const char *modelFolder = "/usr/share/pocketsphinx/model/en-us";
    // Audio waiting for the decoder: a minute of it.
    static constexpr qsizetype queuedSamples = 60 * 16000;

    PocketSphinxRecognizer();
    ~PocketSphinxRecognizer() override;

    // Whether the model is installed.
    static bool installed();
    // Loads the model on a thread of its own, so that the first talk need not wait for it.
    static void preload();

    std::optional<QString> supportedLocale(const QString &locale) const override;
    Format open(const QString &locale, const QList<QString> &words) override;
    void feed(const QByteArray &samples) override;
    QCoro::Task<> finish(bool cancel) override;

private:
    struct Decoder;
    std::shared_ptr<Decoder> m_decoder;
};

} // namespace talvo
