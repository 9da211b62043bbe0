#pragma once

// One live transcript through a filter, as a list model. Rows hold the store's sequence
// numbers, so a trim at the front only drops rows; positions are rebuilt only when the
// filter changes or the store starts afresh. New entries and changed ones are gathered and
// told on one zero-delay timer: per event-loop turn at most one insertion and one
// dataChanged range, whatever the stream sent. A trim or reset tells what is pending first.

#include "core/records/transcript/transcript.h"

#include <QAbstractListModel>
#include <QTimer>

#include <optional>
#include <vector>

namespace talvo {

class LiveSession;

class TranscriptModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        EntryRole = Qt::UserRole + 1, // TranscriptEntry
        KindRole, // RowKind, as an int
        WritingRole, // bool: its text is arriving now
        RevisionRole, // quint32, bumped per change of the entry
        NumberRole, // the entry's n
    };
    Q_ENUM(Role)

    // How a row looks, from the entry's kind.
    enum class RowKind { start, said, thought, you, plan, tool, asked, plain };
    Q_ENUM(RowKind)
    static RowKind rowKind(const TranscriptEntry &entry);
    // The filter's entries, and the start markers under every filter.
    static bool shows(const TranscriptEntry &entry, TranscriptEntry::Filter filter);

    explicit TranscriptModel(LiveSession &session, QObject *parent = nullptr);

    LiveSession &session() const { return m_session; }
    TranscriptEntry::Filter filter() const { return m_filter; }
    void setFilter(TranscriptEntry::Filter filter);

    // Tells what is pending now rather than on the next turn.
    void flush();
    std::optional<int> rowOf(qint64 n) const;
    const TranscriptEntry &entryAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void rebuild();
    void schedule();
    void onAppended(qint64 first, qsizetype count);
    void onChanged(qint64 sequence);
    void onTrimmed(qint64 first);
    void onArriving();
    int lowerRow(qint64 sequence) const;

    LiveSession &m_session;
    TranscriptEntry::Filter m_filter = TranscriptEntry::Filter::all;
    std::vector<qint64> m_rows; // sequences, ascending
    qint64 m_appendFrom = -1, m_appendEnd = -1; // pending new entries
    std::vector<qint64> m_changed;
    std::optional<qint64> m_arriving;
    QTimer m_flush;
};

} // namespace talvo

Q_DECLARE_METATYPE(talvo::TranscriptEntry)
