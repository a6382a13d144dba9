// The leak check of the sanitizer runtime this tree builds with (clang 14 on
// glibc 2.36) can read a stale dynamic-TLS range left by a client library
// that was bound and let go again, and then fails at exit with "Tracer caught
// signal 11", depending only on where the program's code happens to lie.
// This program does not track dynamic TLS; leaks are still checked.
extern "C" const char* __asan_default_options();

extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
