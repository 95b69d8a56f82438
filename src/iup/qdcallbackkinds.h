// The argument kinds of an element callback's function type, in the letters
// of the Lua binding's table (iuplua5/iupbindings.tbl): n int, d double,
// f float, s text, h element; o is an int* the callback answers through
// (the matrix colour callbacks, whose stubs are written by hand). A callback is stored as Icallback and called
// through the type its caller names, so the caller and the function must
// spell each argument the same: text is char*, as the driver passes it.
// Any other argument type (const char* included) reads '?', so a static
// check on the kinds rejects it.
//
// The registry keeps each function's signature (its result's kind, then its
// arguments' kinds: "n(ns)" for int f(Ihandle*, int, char*)), given where it
// is registered (qdSetFunction), and the driver finds a callback only
// through qdCallbackFind with the signature it calls through: a function of
// other kinds is no callback there (ifunc.cpp).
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

// A result is a number (n) or text (s: the matrix's value callback).
template <typename R>
constexpr char qdCallbackResultKind()
{
    if constexpr (std::is_same_v<R, int>)
        return 'n';
    else if constexpr (std::is_same_v<R, const char*> || std::is_same_v<R, char*>)
        return 's';
    else
        return '?';
}

template <typename Fn>
struct qdCallbackKindsOf;

template <typename R, typename... Args>
struct qdCallbackKindsOf<R (*)(Ihandle*, Args...)> {
    static constexpr std::array<char, sizeof...(Args) + 1> text{qdCallbackKind<Args>()..., '\0'};
    static constexpr std::string_view value{text.data(), sizeof...(Args)};
    static constexpr std::array<char, sizeof...(Args) + 4> signatureText{
        qdCallbackResultKind<R>(), '(', qdCallbackKind<Args>()..., ')', '\0'};
    static constexpr std::string_view signature{signatureText.data(), sizeof...(Args) + 3};
};

// The kinds of Fn's arguments after the element ("" for none).
template <typename Fn>
constexpr std::string_view qdCallbackKinds()
{
    return qdCallbackKindsOf<Fn>::value;
}

// Fn's result kind and argument kinds, "n(ns)"; null-terminated.
template <typename Fn>
constexpr std::string_view qdCallbackSignature()
{
    return qdCallbackKindsOf<Fn>::signature;
}

// True when Fn's result and every argument after the element have a kind.
template <typename Fn>
constexpr bool qdCallbackKindsKnown()
{
    for (char kind : qdCallbackSignature<Fn>())
        if (kind == '?')
            return false;
    return true;
}

// Registers f under name with its signature; returns the function
// registered before.
template <typename Fn>
Icallback qdSetFunction(const char* name, Fn f)
{
    static_assert(qdCallbackKindsKnown<Fn>(), "a callback argument the Lua binding's stubs do not spell this way");
    return iupSetFunctionKinds(name, reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(f)),
                               qdCallbackSignature<Fn>().data());
}

// The function registered under name (the text of the callback attribute
// `attribute`) as the type it is raised through; null when there is none
// or it takes other kinds (iupGetFunctionChecked). The one road by which
// the driver finds a callback.
template <typename Fn>
Fn qdCallbackFind(const char* name, const char* attribute)
{
    static_assert(qdCallbackKindsKnown<Fn>(), "a callback argument the Lua binding's stubs do not spell this way");
    Icallback cb = iupGetFunctionChecked(name, qdCallbackSignature<Fn>().data(), attribute);
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(cb));
}
