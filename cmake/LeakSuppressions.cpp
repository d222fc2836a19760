// Linked into every program and test the build makes (cmake/targets.cmake).
// fontconfig loads its configuration once and keeps it for the life of the
// process, freed only by FcFini, which nothing calls at exit (other threads
// may still look up fonts): not a leak of ours, so LeakSanitizer passes over
// it, without a note on stderr, which is a tool's output. libvorbis, through
// libsndfile, leaks the stream's info when a damaged Ogg Vorbis header makes
// the open fail, leaving nothing for the caller to close. Inert in the builds
// without sanitizers.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libvorbis.so\n";
}
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
