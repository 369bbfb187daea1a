#pragma once

#include <dlfcn.h>
#include <type_traits>

namespace platform {

// Sets `call` to the function `name` of a library loaded with dlopen, in the pointer's own
// type; false when the library has no such function.
template <typename Call> bool bindCall(void* library, Call& call, const char* name) {
    static_assert(std::is_pointer_v<Call>);
    call = reinterpret_cast<Call>(dlsym(library, name));
    return call != nullptr;
}

} // namespace platform
