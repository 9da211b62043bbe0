#pragma once

// A page host that records the script calls instead of running them, and finishes its load
// when the test says so.

#include "ui/character/characterevents.h"
#include "ui/character/characterpagehost.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace talvo::test {

struct ScriptCall
{
    QString script;
    QJsonObject arguments;
    bool operator==(const ScriptCall &) const = default;
};

class FakePageHost : public CharacterPageHost
{
public:
    // Outlives the host, so that a test can answer calls after the character is gone.
    struct Record
    {
        QList<QUrl> loads;
        QList<ScriptCall> calls;
        QList<std::function<void(CallResult)>> answers;
    };

    explicit FakePageHost(std::shared_ptr<Record> record = std::make_shared<Record>())
        : m_record(std::move(record))
    {
    }

    void load(const QUrl &url) override { m_record->loads.append(url); }
    void call(const QString &script, const QJsonObject &arguments, std::function<void(CallResult)> done) override
    {
        m_record->calls.append({script, arguments});
        m_record->answers.append(std::move(done));
    }
    CharacterEvents &events() override { return m_events; }
    // No view unless a test asks for one: then a plain widget stands in for the page.
    QWidget *view() override
    {
        if (m_withView && !m_view)
            m_view = new QWidget;
        return m_view;
    }
    void giveView() { m_withView = true; }
    ~FakePageHost() override
    {
        if (m_view && !m_view->parent())
            delete m_view;
    }

    void finishLoad(bool ok = true) { Q_EMIT loadFinished(ok); }
    Record &record() { return *m_record; }

private:
    std::shared_ptr<Record> m_record;
    CharacterEvents m_events;
    bool m_withView = false;
    QPointer<QWidget> m_view;
};

} // namespace talvo::test
