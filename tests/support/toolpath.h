#pragma once

// A folder that is the commands' whole search path while a test looks for tools: `which`
// and whatever fakes the test puts in. The environment refresh it hands out makes the folder
// the shared environment's PATH; the object puts the test process's own environment back.
//
//     ToolPath path;
//     path.put("git", "echo git version 2.39");
//     Tools tools(path.refresh());

#include "core/app/tools.h"

#include <QTemporaryDir>

#include <chrono>

namespace talvo::test {

class ToolPath
{
public:
    ToolPath();
    ~ToolPath();
    ToolPath(const ToolPath &) = delete;
    ToolPath &operator=(const ToolPath &) = delete;

    // An executable shell script of `body`.
    void put(const QString &name, const QString &body);
    void remove(const QString &name);
    QString folder() const { return m_folder.path(); }

    // What the refresh of the environment finds: this folder alone on the search path.
    Tools::RefreshEnvironment refresh(std::chrono::milliseconds delay = std::chrono::milliseconds(0));

private:
    QTemporaryDir m_folder;
};

} // namespace talvo::test
