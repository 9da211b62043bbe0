#pragma once

#include <QString>

#include <mutex>
#include <optional>

struct sqlite3;

namespace talvo {

// The engine's job database. The application carries the layout only: it links no database
// engine and never opens the handle, so there is nothing here to close.
struct JobStore
{
    JobStore() = default;
    JobStore(const JobStore &) = delete;
    JobStore &operator=(const JobStore &) = delete;

    sqlite3 *db = nullptr;
};

// The local-token-store interface of the engine; its operations belong to the runner.
class LocalTokenStore
{
public:
    virtual ~LocalTokenStore() = default;
};

// An in-memory token store: one token, guarded by a lock.
class MemoryTokens : public LocalTokenStore
{
public:
    std::mutex lock;
    std::optional<QString> kept; // guarded by lock
};

} // namespace talvo
