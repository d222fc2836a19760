// ThreadSanitizer sees only instrumented code. libpulse's threaded main loop
// synchronises through its own atomics and futexes inside the uninstrumented
// library, which TSan then reports as races between libpulse's own threads.
// Reports inside libpulse are suppressed; our own code stays checked. Linked
// into every program that talks to the sound server; inert without TSan.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libpulse\n"
           "race:libpulsecommon\n";
}
