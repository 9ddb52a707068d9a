// Removing a named temporary file on the signals that would end the
// program, and holding signals off while a file is put in place.
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "replace.hpp"
#include "signals.hpp"

namespace txb_cli {

namespace {

// The signals whose default action ends the program, which the named new
// file must not outlive; SIGKILL alone cannot be caught. SIGXFSZ is not
// among them: the programs ignore it, and see a failed write instead.
constexpr int fatal_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#if defined(SIGIO)
    SIGIO,
#elif defined(SIGPOLL)
    SIGPOLL,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
#if defined(SIGLOST)
    SIGLOST,
#endif
};

// The name the signal handler removes; empty when there is none. Only one
// replacement is under way at a time in these programs.
char doomed[beside_room];
volatile std::sig_atomic_t doomed_set = 0;

extern "C" void remove_and_die(int sig)
{
    if (doomed_set != 0) {
        (void)unlink(doomed);
    }
    // The default action, once this handler returns: the signal was caught
    // with SA_RESETHAND, and raising it again ends the program as it would
    // have ended.
    (void)raise(sig);
}

void catch_signal(int sig, const struct sigaction& sa) noexcept
{
    struct sigaction old {};
    // A signal the caller chose to ignore stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
        (void)sigaction(sig, &sa, nullptr);
    }
}

} // namespace

void arm(const char* name) noexcept
{
    const std::size_t n = strnlen(name, sizeof doomed - 1);
    std::memcpy(doomed, name, n);
    doomed[n] = '\0';
    doomed_set = 1;
    struct sigaction sa {};
    sa.sa_handler = remove_and_die;
    sa.sa_flags = static_cast<int>(SA_RESETHAND);
    sigfillset(&sa.sa_mask);
    for (const int sig : fatal_signals) {
        catch_signal(sig, sa);
    }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        catch_signal(sig, sa);
    }
#endif
}

void disarm() noexcept
{
    doomed_set = 0;
}

void block_every_signal(sigset_t& old) noexcept
{
    sigset_t all;
    sigfillset(&all);
    (void)sigprocmask(SIG_BLOCK, &all, &old);
}

void restore_signals(const sigset_t& old) noexcept
{
    (void)sigprocmask(SIG_SETMASK, &old, nullptr);
}

blocked_signals::blocked_signals() noexcept
{
    block_every_signal(old);
}

blocked_signals::~blocked_signals()
{
    restore_signals(old);
}

} // namespace txb_cli
