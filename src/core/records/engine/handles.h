#pragma once

// The engine's own objects that its layouts hold. The application never makes, runs or
// reaches into one of them, so most stay opaque here; a child process is held as the
// QProcess that carries its standard input and output, without owning it.

#include <QCoro/QCoroFwd>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <variant>

class QProcess;

namespace talvo {

namespace engine {
class Task; // a running asynchronous task that can be cancelled
class WorkQueue; // a serial queue where writes to a child are performed in order
class Defaults; // a user-defaults store
} // namespace engine

using TaskHandle = std::shared_ptr<engine::Task>;
using ProcessHandle = QPointer<QProcess>;

// One named text handed to the engine's secret scan, which refuses texts by throwing.
struct NamedText
{
    QString name;
    QString text;
};

// How an agent run ended.
struct AgentRunResult
{
    QString summary;
    bool failed = false;
};

// Resumes one waiting caller once, with its result or its error.
template<class T>
using Continuation = std::function<void(std::variant<T, std::exception_ptr>)>;

// The agent-run interface that the agent drivers adopt; its operations belong to the runner.
class AgentRun
{
public:
    virtual ~AgentRun() = default;
};

// The engine's model adapters, which plan and study; named here only.
class BrainAdapter
{
public:
    virtual ~BrainAdapter() = default;
};

class LeadAdapter
{
public:
    virtual ~LeadAdapter() = default;
};

} // namespace talvo
