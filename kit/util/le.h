// Little-endian integer and real fields as they lie in the BBS's record
// files. Each is a plain byte array (alignment 1), so records need no
// packing pragmas and a field can be read wherever it sits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

template <typename T>
struct LittleEndian {
    static_assert(sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    std::uint8_t b[sizeof(T)];

    LittleEndian() { std::memset(b, 0, sizeof(T)); }
    LittleEndian(T v) { Store(v); }

    // The field's bytes go into T's own bytes at once where the machine
    // keeps the lowest byte first, else byte by byte; no loop either way.
    T Load() const {
        Word w;
        if constexpr (std::endian::native == std::endian::little) std::memcpy(&w, b, sizeof(T));
        else w = Assemble(std::make_index_sequence<sizeof(T)>{});
        T v;
        std::memcpy(&v, &w, sizeof(T));
        return v;
    }
    void Store(T v) {
        Word w;
        std::memcpy(&w, &v, sizeof(T));
        if constexpr (std::endian::native == std::endian::little) std::memcpy(b, &w, sizeof(T));
        else Spread(w, std::make_index_sequence<sizeof(T)>{});
    }
    operator T() const { return Load(); }
    LittleEndian& operator=(T v) {
        Store(v);
        return *this;
    }

private:
    // The unsigned integer of T's size (a real is read as its bits).
    using Word = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
    template <std::size_t... I>
    Word Assemble(std::index_sequence<I...>) const {
        return static_cast<Word>(((Word(b[I]) << (8 * I)) | ...));
    }
    template <std::size_t... I>
    void Spread(Word w, std::index_sequence<I...>) {
        ((b[I] = static_cast<std::uint8_t>(w >> (8 * I))), ...);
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
