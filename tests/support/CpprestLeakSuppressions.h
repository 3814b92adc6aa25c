#pragma once
// Include in exactly one source of a test program that runs cpprestsdk's HTTP
// client or listener. The library keeps its thread pool, TLS contexts and
// pooled connections until the process ends, which LeakSanitizer reports as
// leaks; the suppression names the library, so leaks of the program's own
// code are still reported. The sanitizer's fast unwinder finds the library's
// frames: full unwinding (fast_unwind_on_malloc=0) makes every TLS set-up
// several times slower, long enough to outrun the client's call time-out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcpprest.so\n"; }
