// ThreadSanitizer sees only instrumented code. libpulse's threaded main loop
// synchronises through its own atomics and futexes inside the uninstrumented
// library, which TSan then reports as races between libpulse's own threads.
// Reports inside libpulse are suppressed; our own code stays checked.
//
// When the X server goes away, vuplay saves and ends (the x11 driver's I/O
// error exit handler returns instead of exiting). Xlib's I/O error path
// releases the display's mutex itself before that handler runs, and the Xlib
// call that met the error (XSync, say) then releases it a second time on its
// way out. Only the display thread uses the connection and it makes no call
// after that one, so nothing relies on that mutex any more; the report of the
// second release, inside libX11, is suppressed.
//
// Linked into every program that talks to the sound server; inert without TSan.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libpulse\n"
           "race:libpulsecommon\n"
           "mutex:libX11.so\n";
}
