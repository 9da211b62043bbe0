/*
 * Turns 16-bit audio samples into words with PocketSphinx, on a worker thread made for the
 * session. open() creates a Decoder and starts its thread, feed() adds samples to its queue, and
 * finish() flags the end and waits until the thread is through. Results and the end both travel as
 * queued calls to an object on the opener's thread, so they arrive there in the order they were
 * posted. The loaded model is shared by the whole process. Nothing clears m_decoder, so one
 * recognizer object opens one session.
 */
#include "core/platform/pocketsphinxrecognizer.h"

#include "core/platform/error.h"
#include "core/platform/logger.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <pocketsphinx.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace talvo {

namespace {

// Partial words are told at most this often, in samples decoded.
constexpr qsizetype partialEvery = 8000;

QString path(const char *name)
{
    return QString::fromLatin1(PocketSphinxRecognizer::modelFolder) + u'/' + QLatin1String(name);
}

// The decoder with its model, loaded once and kept: loading takes seconds, and a talk should
// not wait for it. One session uses it at a time.
struct Model
{
    // A load that fails is not tried again: decoder stays null for the rest of the process, and
    // sessions then drain their audio without telling any words.
    std::once_flag loaded;
    // Held by run() from before the utterance starts until the thread ends. A second session waits
    // here while its own audio gathers in its queue.
    std::mutex use;
    cmd_ln_t *config = nullptr;
    ps_decoder_t *decoder = nullptr;
};

Model &model()
{
    static Model shared;
    std::call_once(shared.loaded, [] {
        // The list of options ends at the null pointer. The strings behind qPrintable live until
        // the end of this statement, so they outlast the call.
        shared.config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", qPrintable(path("en-us")), "-lm",
                                    qPrintable(path("en-us.lm.bin")), "-dict", qPrintable(path("cmudict-en-us.dict")),
                                    "-logfn", "/dev/null", nullptr);
        shared.decoder = shared.config ? ps_init(shared.config) : nullptr;
        if (!shared.decoder)
            Logger::voice().log(u"error", QStringLiteral("the speech model didn't load"));
    });
    return shared;
}

} // namespace

// The decoder's thread and what it shares with the opener: the queue, under one lock.
struct PocketSphinxRecognizer::Decoder
{
    std::mutex lock;
    std::condition_variable wake;
    std::deque<qint16> queue;
    bool ending = false; // decode what is queued, then tell the final words
    bool cancelled = false; // stop at once
    bool dropped = false; // audio was lost once: logged once
    std::thread thread;
    // Destroying this object also drops the calls still queued for it, so none of them can reach a
    // Decoder that is gone.
    std::unique_ptr<QObject> home; // on the opener's thread: results are told there
    std::function<void(const Result &)> tell; // on the opener's thread
    QPromise<void> done;

    void post(Result result)
    {
        // Runs on the decoder's thread and only queues the call. Whether tell is set is checked on
        // delivery, because the recognizer may have been destroyed in between.
        QMetaObject::invokeMethod(
            home.get(),
            [this, result = std::move(result)] {
                if (tell)
                    tell(result);
            },
            Qt::QueuedConnection);
    }

    void run()
    {
        Model &shared = model();
        const std::lock_guard using_(shared.use);
        ps_decoder_t *decoder = shared.decoder;
        if (decoder)
            ps_start_utt(decoder);
        qsizetype sinceTold = 0;
        QString told;
        std::vector<qint16> chunk;
        for (;;) {
            bool end = false;
            {
                std::unique_lock held(lock);
                // Both flags and the queue change under this lock, so a wake-up can't slip in
                // between the check and the wait. Cancelling is looked at first and wins over
                // ending, which leaves queued audio undecoded.
                wake.wait(held, [this] { return cancelled || ending || !queue.empty(); });
                if (cancelled) {
                    // The utterance is closed even though its words are dropped: the decoder is
                    // shared, and the next session starts a new one on it.
                    if (decoder)
                        ps_end_utt(decoder);
                    break;
                }
                // The whole queue is taken in one go and decoded after the lock is released, so
                // feed() doesn't wait for the decoder.
                chunk.assign(queue.begin(), queue.end());
                queue.clear();
                end = ending;
            }
            if (decoder && !chunk.empty()) {
                // The two FALSE arguments ask for the search to run now and say that this is not
                // the whole utterance: more calls may follow.
                ps_process_raw(decoder, chunk.data(), chunk.size(), FALSE, FALSE);
                sinceTold += qsizetype(chunk.size());
                // At 16000 samples a second this is about every half second. Chunks of 3000
                // samples give 3000, 6000, 9000: words are looked up at 9000 and the count
                // restarts from 0. The last chunk is left out because the final words follow at
                // once.
                if (sinceTold >= partialEvery && !end) {
                    sinceTold = 0;
                    const char *hypothesis = ps_get_hyp(decoder, nullptr);
                    const QString words = QString::fromUtf8(hypothesis ? hypothesis : "");
                    if (words != told) {
                        told = words;
                        post({words, false});
                    }
                }
            }
            if (end) {
                std::unique_lock held(lock);
                if (!queue.empty())
                    continue;
                held.unlock();
                if (decoder) {
                    ps_end_utt(decoder);
                    const char *hypothesis = ps_get_hyp(decoder, nullptr);
                    // Posted even when nothing was recognized, with an empty text, so an ended
                    // session with a loaded model gets its final result.
                    post({QString::fromUtf8(hypothesis ? hypothesis : ""), true});
                }
                break;
            }
        }
        // Queued behind the results on the same object, so finish() resumes only after the final
        // words were told.
        QMetaObject::invokeMethod(
            home.get(), [this] { done.finish(); }, Qt::QueuedConnection);
    }
};

PocketSphinxRecognizer::PocketSphinxRecognizer() = default;

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    if (!m_decoder)
        return;
    {
        const std::lock_guard held(m_decoder->lock);
        m_decoder->cancelled = true;
    }
    // The thread uses a plain pointer to the Decoder, so it must end before the recognizer lets go
    // of it. A chunk being decoded is finished first.
    m_decoder->wake.notify_all();
    if (m_decoder->thread.joinable())
        m_decoder->thread.join();
    // A finish() still waiting keeps the Decoder alive, and results may still be queued. Without
    // this they would call into the destroyed recognizer.
    m_decoder->tell = nullptr;
}

void PocketSphinxRecognizer::preload()
{
    // A talk that starts during this load waits for it inside model() and does not load a second
    // time.
    if (installed())
        std::thread([] { model(); }).detach();
}

bool PocketSphinxRecognizer::installed()
{
    return QFileInfo(path("en-us.lm.bin")).isFile() && QFileInfo(path("cmudict-en-us.dict")).isFile()
        && QFileInfo(path("en-us/mdef")).isFile();
}

std::optional<QString> PocketSphinxRecognizer::supportedLocale(const QString &locale) const
{
    if (!installed())
        return std::nullopt;
    // The US model writes down every English: a British or Australian desktop is served too.
    if (locale == QStringLiteral("en") || locale.startsWith(QStringLiteral("en-")))
        return QStringLiteral("en-US");
    return std::nullopt;
}

SpeechRecognizer::Format PocketSphinxRecognizer::open(const QString &, const QList<QString> &)
{
    if (m_decoder)
        throw Error(QStringLiteral("This computer is already writing down speech."));
    if (!installed())
        throw Error(QStringLiteral("Voice input isn't available on this computer."));
    m_decoder = std::make_shared<Decoder>();
    // Made here so that it belongs to the thread calling open(); that thread needs an event loop
    // for results to arrive.
    m_decoder->home = std::make_unique<QObject>();
    m_decoder->tell = [this](const Result &result) {
        if (onResult)
            onResult(result);
    };
    m_decoder->done.start();
    m_decoder->thread = std::thread([decoder = m_decoder.get()] { decoder->run(); });
    return {16000, 1};
}

void PocketSphinxRecognizer::feed(const QByteArray &samples)
{
    if (!m_decoder)
        return;
    const auto *data = reinterpret_cast<const qint16 *>(samples.constData());
    // Whole samples only: 5 bytes count as 2 samples and the last byte is ignored.
    const qsizetype count = samples.size() / qsizetype(sizeof(qint16));
    bool firstDrop = false;
    {
        const std::lock_guard held(m_decoder->lock);
        if (m_decoder->ending || m_decoder->cancelled)
            return;
        m_decoder->queue.insert(m_decoder->queue.end(), data, data + count);
        // With 959000 samples waiting and 3200 added, 962200 exceeds the limit of 960000, so the
        // oldest 2200 go.
        if (qsizetype(m_decoder->queue.size()) > queuedSamples) {
            m_decoder->queue.erase(m_decoder->queue.begin(),
                                   m_decoder->queue.begin() + (qsizetype(m_decoder->queue.size()) - queuedSamples));
            firstDrop = !std::exchange(m_decoder->dropped, true);
        }
    }
    m_decoder->wake.notify_one();
    if (firstDrop)
        Logger::voice().log(u"error", QStringLiteral("the transcriber fell behind: older audio was dropped"));
}

QCoro::Task<> PocketSphinxRecognizer::finish(bool cancel)
{
    if (!m_decoder)
        co_return;
    // This reference keeps the promise and its home object alive if the recognizer is destroyed
    // during the wait.
    const std::shared_ptr<Decoder> decoder = m_decoder;
    {
        const std::lock_guard held(decoder->lock);
        if (cancel)
            decoder->cancelled = true;
        else
            decoder->ending = true;
    }
    decoder->wake.notify_all();
    QFuture<void> done = decoder->done.future();
    co_await done;
}

} // namespace talvo
