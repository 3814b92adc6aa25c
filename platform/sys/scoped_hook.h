#pragma once
// A process-wide hook (the clock, the presenter, a runner...) installed for
// one scope. The seam's setter returns the hook it replaces; the guard puts
// that one back when the scope ends, also when it ends by an exception.
// Each seam names its guard beside its setter (sys::ScopedClock ...).
#include <utility>

namespace sys {

template <class Hook, Hook (*Set)(Hook)>
class ScopedHook {
public:
    explicit ScopedHook(Hook hook) : previous_(Set(std::move(hook))) {}
    // Installs nothing: whatever the scope installs (an installer of the
    // user interface, say) is replaced by today's hook at its end.
    ScopedHook() : previous_(Set(Hook{})) { Set(previous_); }
    ~ScopedHook() { Set(std::move(previous_)); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;

private:
    Hook previous_;
};

}  // namespace sys
