// The program runs cpprestsdk's client and listener, whose pools live until
// the process ends: not leaks of ours. The fast unwinder is kept (unlike
// tests/support/CpprestLeakSuppressions.h): the client's TLS set-ups
// allocate so much that full unwinding makes the sanitizer pass several
// times slower, and the library's frames are found without it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcpprest.so\n"; }
