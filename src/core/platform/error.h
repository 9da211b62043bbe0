#pragma once

#include <QString>
#include <exception>

namespace talvo {

// The one error type of the application. It carries a whole sentence for the user
// ("Set the runner's URL in Settings first."); views show it in place.
class Error : public std::exception
{
public:
    explicit Error(QString sentence);

    const QString &sentence() const noexcept { return m_sentence; }
    const char *what() const noexcept override { return m_what.constData(); }

protected:
    void setSentence(QString sentence);

private:
    QString m_sentence;
    QByteArray m_what;
};

// The sentence a model shows for a failed call: an Error's own sentence (the runner's, for
// a RunnerError), else what the exception says of itself.
QString problemSentence(const std::exception &error);

} // namespace talvo
