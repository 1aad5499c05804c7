#include "platform/io/FileNaming.h"

#include "platform/io/SafeFile.h"

#include <atomic>
#include <csignal>
#include <list>
#include <mutex>
#include <unistd.h>

namespace {

// Naming scopes open now; -1 once a deferred signal is ending the program.
std::atomic<int> naming{0};
std::atomic<int> pending{0};

// Changed by threads in naming scopes (one at a time); read by the ending program only when no scope
// is open and none can open any more.
std::mutex temporariesLock;
std::list<std::string>& Temporaries() {
    static std::list<std::string> names;
    return names;
}

void Die(int signal) {
    for (const std::string& name : Temporaries())
        ::unlink(name.c_str());
    std::signal(signal, SIG_DFL);
    std::raise(signal); // blocked in its own handler: delivered, with the default action, on return
}

void DieIfIdle(int signal) {
    int idle = 0;
    if (naming.compare_exchange_strong(idle, -1)) Die(signal);
}

void OnTermination(int signal) {
    pending.store(signal);
    DieIfIdle(signal);
}

} // namespace

TNamingScope::TNamingScope() {
    for (;;) {
        int now = naming.load();
        if (now < 0) {
            for (;;)
                ::pause(); // the program is ending
        }
        if (naming.compare_exchange_weak(now, now + 1)) return;
    }
}

TNamingScope::~TNamingScope() {
    if (naming.fetch_sub(1) == 1 && pending.load() != 0) DieIfIdle(pending.load());
}

void RememberTemporary(const std::string& name) {
    std::lock_guard<std::mutex> hold(temporariesLock);
    Temporaries().push_back(name);
}

void ForgetTemporary(const std::string& name) {
    std::lock_guard<std::mutex> hold(temporariesLock);
    Temporaries().remove(name);
}

void DeferTerminationWhileNaming() {
    static_assert(std::atomic<int>::is_always_lock_free);
    Temporaries(); // made before any signal can want it
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue; // kept as set
        struct sigaction action {};
        action.sa_handler = OnTermination;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}
