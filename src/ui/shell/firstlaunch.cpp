#include "ui/shell/firstlaunch.h"

namespace talvo {

FirstLaunch::FirstLaunch(QObject *parent)
    : QObject(parent)
{
}

QCoro::Task<bool> FirstLaunch::showIfNeeded() { co_return false; }

void FirstLaunch::open(Step, bool) { }

} // namespace talvo
