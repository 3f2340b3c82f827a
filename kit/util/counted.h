// Counted strings: one length byte followed by N character bytes, the way
// every text of the BBS is stored in its records and handled in memory.
// Storing a longer value cuts it to N characters; a length byte larger than
// N (a damaged record) reads as the whole field, never past it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "kit/util/move_bytes.h"

template <std::size_t N>
struct CountedString {
    static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 characters");
    static constexpr std::size_t Capacity = N;

    std::uint8_t len;
    char ch[N];

    // An empty text. Only the length is set: what lies beyond the length is
    // never read, and Set (which record fields are filled with) clears it.
    CountedString() : len(0) {}
    CountedString(std::string_view s) { SetNew(s); }
    CountedString(const char* s) { SetNew(std::string_view(s)); }
    CountedString(const std::string& s) { SetNew(std::string_view(s)); }
    template <std::size_t M>
    CountedString(const CountedString<M>& o) {
        SetNew(o.view());
    }

    // Characters beyond the length are zero, as in every record the kit writes.
    void Set(std::string_view s) {
        std::size_t n = std::min(s.size(), N);
        // memmove: the value may be a part of this string itself.
        if (n) std::memmove(ch, s.data(), n);
        std::memset(ch + n, 0, N - n);
        len = static_cast<std::uint8_t>(n);
    }

    // Empty again; as for a new one, only the length is set.
    void Clear() { len = 0; }
    // Set for texts in memory: what lies beyond the new length is left as
    // it was (never read), which spares clearing the rest of the field.
    void Assign(std::string_view s) {
        std::size_t n = std::min(s.size(), N);
        MoveBytes(ch, s.data(), n);
        len = static_cast<std::uint8_t>(n);
    }

    std::size_t size() const { return std::min<std::size_t>(len, N); }
    bool empty() const { return size() == 0; }
    std::string_view view() const { return std::string_view(ch, size()); }
    std::string str() const { return std::string(view()); }
    const char* data() const { return ch; }

    // 1-based character access as the system counts positions.
    // One test: position 0 wraps round to beyond any size.
    char At(std::size_t pos1) const { return pos1 - 1 < size() ? ch[pos1 - 1] : '\0'; }
    char operator[](std::size_t i) const { return i < size() ? ch[i] : '\0'; }

    // Appending cuts at the capacity. What is appended never overlaps the
    // place it goes to (a part of this text lies before its end).
    CountedString& operator+=(std::string_view s) {
        std::size_t cur = size();
        std::size_t n = std::min(s.size(), N - cur);
        CopyBytes(ch + cur, s.data(), n);
        len = static_cast<std::uint8_t>(cur + n);
        return *this;
    }
    CountedString& operator+=(char c) {
        std::size_t cur = size();
        if (cur < N) {
            ch[cur] = c;
            len = static_cast<std::uint8_t>(cur + 1);
        }
        return *this;
    }
    template <std::size_t M>
    CountedString& operator+=(const CountedString<M>& o) {
        return *this += o.view();
    }

    // Removes up to count characters from the 0-based position from on.
    void Erase(std::size_t from, std::size_t count) {
        const std::size_t n = size();
        if (from >= n) return;
        count = std::min(count, n - from);
        std::memmove(ch + from, ch + from + count, n - from - count);
        std::memset(ch + n - count, 0, count);
        len = static_cast<std::uint8_t>(n - count);
    }

    void Truncate(std::size_t n) {
        if (n < size()) {
            std::memset(ch + n, 0, N - n);
            len = static_cast<std::uint8_t>(n);
        }
    }

    friend bool operator==(const CountedString& a, std::string_view b) { return a.view() == b; }

    template <std::size_t M>
    friend bool operator==(const CountedString& a, const CountedString<M>& b) {
        return a.view() == b.view();
    }

private:
    // Set for a string being made: its value is no part of it, and is copied.
    void SetNew(std::string_view s) {
        std::size_t n = std::min(s.size(), N);
        CopyBytes(ch, s.data(), n);
        std::memset(ch + n, 0, N - n);
        len = static_cast<std::uint8_t>(n);
    }
};

using Str255 = CountedString<255>;

template <std::size_t N>
inline Str255 operator+(const CountedString<N>& a, std::string_view b) {
    Str255 r(a.view());
    r += b;
    return r;
}
template <std::size_t N, std::size_t M>
inline Str255 operator+(const CountedString<N>& a, const CountedString<M>& b) {
    Str255 r(a.view());
    r += b.view();
    return r;
}
template <std::size_t N>
inline Str255 operator+(std::string_view a, const CountedString<N>& b) {
    Str255 r(a);
    r += b.view();
    return r;
}
template <std::size_t N>
inline Str255 operator+(const CountedString<N>& a, char c) {
    Str255 r(a.view());
    r += c;
    return r;
}
