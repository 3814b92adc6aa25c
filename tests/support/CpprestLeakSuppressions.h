#pragma once
// Include in exactly one source of a test program that runs cpprestsdk's HTTP
// client or listener. The library keeps its thread pool, TLS contexts and
// pooled connections until the process ends, which LeakSanitizer reports as
// leaks; full unwinding lets the suppression see the library's frames, so
// leaks of the program's own code are still reported.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libcpprest.so\n"; }
