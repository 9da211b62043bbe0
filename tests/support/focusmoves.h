#pragma once

// The moves of the keyboard's focus a screen reader hears, in order, with the name the widget
// had as it took the focus. Qt tells assistive technology of a move where the focus widget
// changes (QWidget::setFocus sends its Focus event then), but drops every such event while no
// assistive technology listens, which under the offscreen platform is always: the log follows
// the focus widget itself. A focus cleared to nothing is no move; nothing is read for it.
//
//     test::FocusMoves moves;
//     QTest::keyClick(answer, Qt::Key_Space);
//     …
//     EXPECT_EQ(moves.moves().size(), 1) << moves.said().join(u'\n').toStdString();

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace talvo::test {

class FocusMoves
{
public:
    struct Move
    {
        QPointer<QWidget> to;
        QString name;
    };

    FocusMoves();
    ~FocusMoves();
    FocusMoves(const FocusMoves &) = delete;
    FocusMoves &operator=(const FocusMoves &) = delete;

    const QList<Move> &moves() const { return m_moves; }
    // Each move's class and name, for a failure's message.
    QStringList said() const;

private:
    QList<Move> m_moves;
    QMetaObject::Connection m_watch;
};

} // namespace talvo::test
