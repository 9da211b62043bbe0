#pragma once

// Catches the addresses the application asks the desktop to open, for one scheme, for the
// life of the object, instead of letting a browser open them.

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace talvo::test {

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    explicit UrlCatcher(QString scheme);
    ~UrlCatcher() override;

    const QList<QUrl> &opened() const { return m_opened; }

public Q_SLOTS:
    void open(const QUrl &url);

private:
    QString m_scheme;
    QList<QUrl> m_opened;
};

} // namespace talvo::test
