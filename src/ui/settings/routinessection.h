#pragma once

// The runner's routines, each with Run now, Delete (after asking) and a switch that pauses
// or resumes it. Rows are kept by routine id, so a reload that changes nothing changes no
// widget.

#include "ui/settings/setcard.h"
#include <QDateTime>

#include <QWidget>

#include <functional>

namespace talvo {

class RoutinesModel;
class SetGroup;
struct RunnerRoutine;

class RoutinesSection : public QWidget
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // `now` dates the status lines; the system's clock when empty.
    explicit RoutinesSection(RoutinesModel &model, Clock now = {}, QWidget *parent = nullptr);

    SetGroup &group() const { return *m_group; }

    // What the last refresh did to the rows, for the benchmark and the tests.
    SetCard::Changes lastChanges() const { return m_changes; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    SetCard::Changes m_changes;
    void present();
    QWidget *makeRow(const RunnerRoutine &routine);
    void updateRow(QWidget *row, const RunnerRoutine &routine);
    void confirmDelete(const QString &id, const QString &name);

    RoutinesModel &m_model;
    Clock m_now;
    SetGroup *m_group;
    QWidget *m_message;
};

} // namespace talvo
