#include "core/app/permissions.h"

namespace talvo {

namespace {

// A key grab needs no grant here.
bool isTrusted() { return true; }

} // namespace

Permissions::Permissions(QObject *parent)
    : QObject(parent)
{
}

void Permissions::askForAccessibility() { refresh(); }

void Permissions::refresh() { setAccessibility(isTrusted()); }

void Permissions::setAccessibility(bool trusted)
{
    if (m_accessibility == trusted)
        return;
    m_accessibility = trusted;
    Q_EMIT accessibilityChanged(trusted);
}

} // namespace talvo
