#pragma once
// Allocator that leaves value-initialised elements (vector(n), resize)
// uninitialised. For large buffers whose builder writes every element:
// zero-filling them first would only cost an extra pass over fresh pages.
#include <memory>
#include <utility>

namespace kavoskop {

template <typename T>
struct OhneNullen : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = OhneNullen<U>;
    };
    OhneNullen() = default;
    template <typename U>
    OhneNullen(const OhneNullen<U>&) noexcept {}
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

}  // namespace kavoskop
