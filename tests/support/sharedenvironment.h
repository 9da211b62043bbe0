#pragma once

namespace talvo::test {

// Makes this process's environment, as it stands, the one every command starts from, so
// that tests never wait for (or depend on) the login shell.
void seedSharedEnvironment();

} // namespace talvo::test
