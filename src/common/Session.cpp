/*
 * Holds the process-wide Session pointer that current() returns and setCurrent() replaces.
 */
#include "common/Session.h"

namespace tess::common {

namespace {
Session* g_session = nullptr;
}

Session* Session::current() {
    return g_session;
}

void Session::setCurrent(Session* session) {
    g_session = session;
}

} // namespace tess::common
