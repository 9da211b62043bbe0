#pragma once

// Paints the eight kinds of transcript row from cached text layouts (512 at most, keyed by
// the entry's n, its revision and the width). A row's height is kept with the revision and
// width it was measured at, so a list relayout measures only what changed. Open thoughts
// and tool rows are kept by n; an open tool row's detail is a persistent editor
// (ToolDetail) placed under its header.

#include "core/models/transcriptmodel.h"
#include "core/platform/leaks.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <list>
#include <memory>

namespace talvo {

class LiveSession;
class ToolDetail;

class SessionRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int maxLayouts = 512;

    SessionRowDelegate(LiveSession &session, Leaks leaks, QObject *parent = nullptr);

    const QString &agent() const { return m_agent; }
    void setAgent(const QString &agent) { m_agent = agent; }
    void setLive(bool live) { m_live = live; }

    bool isOpen(qint64 n) const { return m_open.contains(n); }
    void setOpen(qint64 n, bool open);
    // Whether a row can open: a thought with text, or a finished tool row once details are served.
    bool canOpen(const TranscriptEntry &entry) const;
    void setReading(qint64 n, bool reading);
    bool isReading(qint64 n) const { return m_reading.contains(n); }

    // Whether the row moves (a running step or thought, a caret): painted from the clock.
    bool animates(const TranscriptEntry &entry, bool writing) const;
    // What a tick of the clock changes in a moving row at `row`: a running step's dot and the
    // words its sheen crosses on a frame, its whole header (its running time) on a second's
    // tick; a thought's dot, a plan's working marks; a writing text's whole row.
    QRegion movingRegion(const TranscriptEntry &entry, quint32 revision, const QRect &row,
                         bool secondTick = false) const;
    // An open step whose detail is at hand shows it in its editor.
    bool wantsEditor(const TranscriptEntry &entry) const;
    // A row's height guessed without laying its text out; exact for rows of one line.
    int estimate(const TranscriptEntry &entry, int width) const;
    // What assistive technology reads for the row: its kind, its text, and whether it runs,
    // failed, or is open or folded.
    QString accessibleName(const TranscriptEntry &entry) const;
    // Where a said row's text lies in its row, and the text as it is painted.
    static QRect saidTextRect(const QRect &row);
    qsizetype cachedLayouts() const { return qsizetype(m_layouts.size()); }
    int layoutsMade() const { return m_made; }
    void forgetHeights() { m_heights.clear(); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    void setEditorData(QWidget *, const QModelIndex &) const override { }

private:
    struct Key
    {
        qint64 n;
        quint32 revision;
        int width;
        int part;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed)
    {
        return qHashMulti(seed, key.n, key.revision, key.width, key.part);
    }
    struct Height
    {
        quint32 revision;
        int width;
        bool open;
        bool first;
        int height;
    };

    // A laid-out text at a width, from the cache.
    QTextLayout &layout(const Key &key, const QString &text, const QFont &font, qreal lineGap,
                        const QList<QTextLayout::FormatRange> &formats = {}) const;
    QTextLayout &saidLayout(const TranscriptEntry &entry, quint32 revision, int width) const;
    int measure(const TranscriptEntry &entry, TranscriptModel::RowKind kind, int width, quint32 revision) const;
    int editorHeight(qint64 n, int width) const;
    // Where each item of a plan card starts, the card's top at `cardTop`.
    QList<qreal> planItemTops(const TranscriptEntry &entry, quint32 revision, int width, qreal cardTop) const;
    bool isFirst(const TranscriptEntry &entry) const;

    LiveSession &m_session;
    Leaks m_leaks;
    QString m_agent;
    bool m_live = false;
    QSet<qint64> m_open;
    QSet<qint64> m_reading;
    mutable std::list<std::pair<Key, std::unique_ptr<QTextLayout>>> m_order; // most recent first
    mutable QHash<Key, decltype(m_order)::iterator> m_layouts;
    mutable QHash<qint64, Height> m_heights;
    mutable QHash<qint64, QPointer<ToolDetail>> m_editors;
    mutable int m_made = 0;
};

} // namespace talvo
