// The argument kinds of an element callback's function type, in the letters
// of the Lua binding's table (iuplua5/iupbindings.tbl): n int, d double,
// f float, s text, h element; o is an int* the callback answers through
// (the matrix colour callbacks, whose stubs are written by hand). A callback is stored as Icallback and called
// through the type its caller names, so the caller and the function must
// spell each argument the same: text is char*, as the driver passes it.
// Any other argument type (const char* included) reads '?', so a static
// check on the kinds rejects it.
#pragma once

#include <array>
#include <string_view>
#include <type_traits>

#include "iup/iup.h"

template <typename T>
constexpr char qdCallbackKind()
{
    if constexpr (std::is_same_v<T, int>)
        return 'n';
    else if constexpr (std::is_same_v<T, double>)
        return 'd';
    else if constexpr (std::is_same_v<T, float>)
        return 'f';
    else if constexpr (std::is_same_v<T, char*>)
        return 's';
    else if constexpr (std::is_same_v<T, Ihandle*>)
        return 'h';
    else if constexpr (std::is_same_v<T, int*>)
        return 'o';
    else
        return '?';
}

template <typename Fn>
struct qdCallbackKindsOf;

template <typename R, typename... Args>
struct qdCallbackKindsOf<R (*)(Ihandle*, Args...)> {
    static constexpr std::array<char, sizeof...(Args) + 1> text{qdCallbackKind<Args>()..., '\0'};
    static constexpr std::string_view value{text.data(), sizeof...(Args)};
};

// The kinds of Fn's arguments after the element ("" for none).
template <typename Fn>
constexpr std::string_view qdCallbackKinds()
{
    return qdCallbackKindsOf<Fn>::value;
}

// True when every argument of Fn after the element has a kind.
template <typename Fn>
constexpr bool qdCallbackKindsKnown()
{
    return qdCallbackKinds<Fn>().find('?') == std::string_view::npos;
}

// A stored callback as the function type it is called through.
template <typename Fn>
Fn qdCallbackCast(Icallback cb)
{
    static_assert(qdCallbackKindsKnown<Fn>(), "a callback argument the Lua binding's stubs do not spell this way");
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(cb));
}
