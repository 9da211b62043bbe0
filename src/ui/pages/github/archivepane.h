#pragma once

// The page of archived tasks: a search field over the tasks the archive policy moved out of
// the work lists, newest first. Return or a click opens a task's page.

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;

namespace talvo {

class ArchiveList;
class RowBones;

class ArchivePane : public QWidget
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 540;
    static constexpr int boneRows = 4;

    ArchivePane(ArchiveList &list, std::function<void(const QString &jobID)> openJob, QWidget *parent = nullptr);

    QLineEdit *search() const { return m_search; }
    QListView *list() const { return m_list; }
    // The sentence shown in place of the rows; empty while rows or bones show.
    QString emptyText() const;
    bool showsBones() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void open(const QModelIndex &index);

    ArchiveList &m_archive;
    std::function<void(const QString &)> m_openJob;
    QLineEdit *m_search;
    QListView *m_list;
    QStackedLayout *m_place;
    QLabel *m_empty;
    RowBones *m_bones;
};

} // namespace talvo
