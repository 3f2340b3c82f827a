// Little-endian integer and real fields as they lie in the BBS's record
// files. Each is a plain byte array (alignment 1), so records need no
// packing pragmas and a field can be read wherever it sits.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T>
struct LittleEndian {
    std::uint8_t b[sizeof(T)];

    LittleEndian() { std::memset(b, 0, sizeof(T)); }
    LittleEndian(T v) { Store(v); }

    T Load() const {
        std::uint64_t u = 0;
        for (unsigned i = 0; i < sizeof(T); ++i) u |= std::uint64_t(b[i]) << (8 * i);
        T v;
        if constexpr (sizeof(T) == 8) {
            std::memcpy(&v, &u, 8);
        } else {
            using U = std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>, std::int32_t, T>>;
            U w = static_cast<U>(u);
            std::memcpy(&v, &w, sizeof(T));
        }
        return v;
    }
    void Store(T v) {
        std::uint64_t u = 0;
        std::memcpy(&u, &v, sizeof(T));
        for (unsigned i = 0; i < sizeof(T); ++i) b[i] = static_cast<std::uint8_t>(u >> (8 * i));
    }
    operator T() const { return Load(); }
    LittleEndian& operator=(T v) {
        Store(v);
        return *this;
    }
};

using I16 = LittleEndian<std::int16_t>;
using U16 = LittleEndian<std::uint16_t>;
using I32 = LittleEndian<std::int32_t>;
using U32 = LittleEndian<std::uint32_t>;
using F64 = LittleEndian<double>;

static_assert(sizeof(I16) == 2 && alignof(I16) == 1);
static_assert(sizeof(I32) == 4 && alignof(I32) == 1);
static_assert(sizeof(F64) == 8 && alignof(F64) == 1);
