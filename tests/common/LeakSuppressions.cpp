// fontconfig loads its configuration once and keeps it for the life of the
// process (freed only by FcFini, which nothing calls at exit): not a leak of
// ours, so LeakSanitizer is told to pass over it. Linked into every test.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
