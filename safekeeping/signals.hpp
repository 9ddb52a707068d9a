// Signals while a named temporary file exists: it is removed on every signal
// that would end the program and can be caught (SIGKILL alone cannot), and
// every signal waits while a file is being put in place.
#ifndef TXB_CLI_SIGNALS_HPP
#define TXB_CLI_SIGNALS_HPP

#include <csignal>

namespace txb_cli {

// From here on, a signal that ends the program removes `name` first. Only
// one such name is kept at a time; call with signals blocked.
void arm(const char* name) noexcept;
// No file is removed on a signal any more.
void disarm() noexcept;

// Blocks every signal that can be blocked, keeping the mask as it was in
// `old`; and puts that mask back, when the blocked ones are delivered.
void block_every_signal(sigset_t& old) noexcept;
void restore_signals(const sigset_t& old) noexcept;

// Blocks every signal that can be blocked for as long as it lives; they are
// delivered once the old mask is back.
struct blocked_signals {
    sigset_t old{};
    blocked_signals() noexcept;
    ~blocked_signals();
    blocked_signals(const blocked_signals&) = delete;
    blocked_signals& operator=(const blocked_signals&) = delete;
};

} // namespace txb_cli

#endif // TXB_CLI_SIGNALS_HPP
