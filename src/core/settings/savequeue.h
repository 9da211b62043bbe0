#pragma once

// Saving a whole record to the runner one save at a time. The runner's record is kept raw, as
// it last answered, and the page's edits lie over it key by key: a key the runner added that
// the page does not know goes back unchanged, and a change made while a save is on its way
// waits, applied to the copy that will be sent next, so no change overwrites another. A failed
// save drops the edits still waiting: the page shows the runner's record again with the
// failure's sentence.

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

namespace talvo {

class SaveQueue : public QObject
{
    Q_OBJECT
public:
    // Sends the whole record and gives the runner's record after it.
    using Send = std::function<QCoro::Task<QJsonObject>(QJsonObject whole)>;

    explicit SaveQueue(Send send, QObject *parent = nullptr);

    // The runner's record as a load found it; edits not saved yet stay on top of it.
    void setBase(QJsonObject raw);
    const QJsonObject &base() const { return m_base; }
    // What the page shows: the record with every edit not yet answered.
    QJsonObject pending() const;
    bool isSaving() const { return m_saving; }

    // Lays `edits` (whole top-level keys) over the pending copy and saves it.
    void change(const QJsonObject &edits);
    // Forgets the record and the edits, and drops the answer on its way: another runner.
    void clear();

Q_SIGNALS:
    void saved(const QJsonObject &answer);
    void failed(const QString &sentence);
    void savingChanged(bool saving);

private:
    QCoro::Task<> pump();
    void setSaving(bool saving);

    Send m_send;
    QJsonObject m_base;
    QJsonObject m_sending; // the edits of the save on its way
    QJsonObject m_waiting; // the edits made since
    bool m_saving = false;
    quint64 m_epoch = 0;
};

// `base` with each key of `edits` put in its place.
QJsonObject overlaid(QJsonObject base, const QJsonObject &edits);

} // namespace talvo
