#pragma once

// Publishing a finished job's work: the runner's word on an earlier failed publishing, then
// the publish button, or the sentence publishing would sign with Publish and Not now, or,
// where this computer cannot sign, where to publish instead. The sentence is always shown
// before it is signed.

#include "core/app/taskpagerules.h"

#include <QWidget>

class QLabel;

namespace talvo {

class PillButton;

class PublishControls : public QWidget
{
    Q_OBJECT
public:
    explicit PublishControls(QWidget *parent = nullptr);

    // `action`: the sentence waiting for confirmation; `problem`: the page's, shown inside the
    // confirmation.
    void update(const TaskPageRules::Publish &publish, const std::optional<QString> &action,
                const std::optional<QString> &problem, bool busy);

    QLabel *errorLabel() const { return m_error; }
    QLabel *phoneLabel() const { return m_phone; }
    PillButton *publishButton() const { return m_publish; }
    QLabel *sentenceLabel() const { return m_sentence; }
    QLabel *problemLabel() const { return m_problem; }
    PillButton *confirmButton() const { return m_confirm; }
    PillButton *notNowButton() const { return m_notNow; }

Q_SIGNALS:
    void publishRequested();
    void confirmed(const QString &sentence);
    void declined();

private:
    QString m_shown; // the sentence a confirmation signs
    QLabel *m_error;
    QLabel *m_phone;
    PillButton *m_publish;
    QWidget *m_confirmation;
    QLabel *m_sentence;
    QLabel *m_problem;
    PillButton *m_confirm;
    PillButton *m_notNow;
};

} // namespace talvo
