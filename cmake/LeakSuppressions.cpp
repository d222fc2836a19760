// Linked into every program and test the build makes (cmake/targets.cmake).
// fontconfig loads its configuration once and keeps it for the life of the
// process, freed only by FcFini, which nothing calls at exit (other threads
// may still look up fonts): not a leak of ours, so LeakSanitizer passes over
// it, without a note on stderr, which is a tool's output. Inert in the builds
// without sanitizers.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
