#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace talvo {

// What one run of "systemctl --user" answered.
struct SystemctlAnswer
{
    int status = 0; // the exit code
    QString out; // standard output, trimmed
    QString err; // standard error, trimmed
    bool timedOut = false; // the deadline ended it
    bool noManager = false; // there is no user service manager to talk to, or no systemctl
    double deadline = 0; // the seconds this run was given

    bool succeeded() const { return status == 0 && !timedOut && !noManager; }
    // Why it failed, as one sentence for the user.
    QString failure() const;
};

// The one place that runs systemctl: "systemctl --user" with `args`, through Shell, ended
// after systemctlDeadline(). Never throws; a systemctl that cannot run answers `noManager`.
QCoro::Task<SystemctlAnswer> systemctl(QStringList args);

// How long a run started from now on may take: 10 seconds. A stand-in for systemd in tests
// moves at the pace of a machine that may be busy, and lengthens it.
double systemctlDeadline();
void setSystemctlDeadline(double seconds);

// The same with the words given one by one. (An initializer list inside a co_await
// expression trips g++ 12.)
template<class... Words>
QCoro::Task<SystemctlAnswer> systemctl(const QString &first, const Words &...rest)
{
    return systemctl(QStringList{first, QString(rest)...});
}

// Where the user's own units live: XDG_CONFIG_HOME (else ~/.config) + "/systemd/user".
QString userUnitFolder();

// `word` as one word of an ExecStart= line, quoted so that systemd reads it back unchanged.
QString systemdQuoted(const QString &word);

// The words of an ExecStart= value as systemd splits them: blanks separate, double and
// single quotes group, backslash escapes; the leading "-", "@", ":", "+" and "!" marks are
// dropped.
QStringList systemdWords(const QString &commandLine);

} // namespace talvo
