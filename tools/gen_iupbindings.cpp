// Generator of the Lua binding's element libraries: reads the table
// src/iup/iuplua5/iupbindings.tbl (its format is drawn at its top) and
// writes one C++ file with the callback stubs, the registration arrays and
// the open functions.
//
//   gen_iupbindings <table> <output.cpp>
//
// Stubs of one callback with the same arguments are one function registered
// under every library's name, so the file stays small to compile. A table
// error (unknown kind, a library callback without a row, a bad parameter
// order) is reported with its line and the program fails, so the build
// stops there.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Library {
    std::string stem, constructor, extras;
    char openedBy;
    std::vector<std::string> callbacks;
};

struct Variant {
    std::set<std::string> libraries;  // empty: every library without its own
    std::string luaArgs;              // kinds in push order
    std::vector<int> order;           // parameter i carries Lua argument order[i]
    bool textResult = false;
};

struct Table {
    std::vector<Library> libraries;
    std::map<std::string, std::vector<Variant>> callbacks;
};

bool Fail(int line, const std::string& message)
{
    fprintf(stderr, "iupbindings.tbl:%d: %s\n", line, message.c_str());
    return false;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

bool ParseLibrary(std::istringstream& in, int line, Table& table)
{
    Library lib;
    std::string group;
    if (!(in >> lib.stem >> lib.constructor >> group >> lib.extras) || (group != "R" && group != "S"))
        return Fail(line, "expected: lib <stem> <constructor> <R|S> <extras> <callback>...");
    lib.openedBy = group[0];
    if (lib.extras == "-")
        lib.extras.clear();
    for (std::string cb; in >> cb;)
        lib.callbacks.push_back(cb);
    table.libraries.push_back(lib);
    return true;
}

bool ParseOrder(const std::string& text, size_t count, int line, std::vector<int>& order)
{
    std::set<int> seen;
    for (char c : text) {
        int index = c - '0';
        if (index < 0 || static_cast<size_t>(index) >= count || !seen.insert(index).second)
            return Fail(line, "params= must list each Lua argument index once");
        order.push_back(index);
    }
    return order.size() == count || Fail(line, "params= must list each Lua argument index once");
}

bool ParseCallback(std::istringstream& in, int line, Table& table)
{
    std::string name, libraries;
    Variant v;
    if (!(in >> name >> libraries >> v.luaArgs))
        return Fail(line, "expected: cb <callback> <libraries> <lua-arguments> [params=...] [result=text]");
    if (v.luaArgs == "-")
        v.luaArgs.clear();
    if (v.luaArgs.find_first_not_of("ndfshv") != std::string::npos)
        return Fail(line, "unknown argument kind in '" + v.luaArgs + "'");
    if (libraries != "*")
        for (const std::string& lib : Split(libraries, ','))
            v.libraries.insert(lib);
    for (std::string option; in >> option;) {
        if (option.rfind("params=", 0) == 0) {
            if (!ParseOrder(option.substr(7), v.luaArgs.size(), line, v.order))
                return false;
        } else if (option == "result=text") {
            v.textResult = true;
        } else {
            return Fail(line, "unknown option '" + option + "'");
        }
    }
    if (v.order.empty())
        for (size_t i = 0; i < v.luaArgs.size(); ++i)
            v.order.push_back(static_cast<int>(i));
    table.callbacks[name].push_back(v);
    return true;
}

bool ReadTable(const char* path, Table& table)
{
    std::ifstream file(path);
    if (!file)
        return Fail(0, std::string("cannot open ") + path);
    int number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        std::istringstream in(line);
        std::string word;
        if (!(in >> word) || word[0] == '#')
            continue;
        bool ok = word == "lib"  ? ParseLibrary(in, number, table)
                  : word == "cb" ? ParseCallback(in, number, table)
                                 : Fail(number, "unknown row '" + word + "'");
        if (!ok)
            return false;
    }
    return true;
}

// The variant of callback `name` for library `stem`: its own row, else the
// "*" row.
const Variant* FindVariant(const Table& table, const std::string& name, const std::string& stem)
{
    auto found = table.callbacks.find(name);
    if (found == table.callbacks.end())
        return nullptr;
    const Variant* any = nullptr;
    for (const Variant& v : found->second) {
        if (v.libraries.count(stem))
            return &v;
        if (v.libraries.empty())
            any = &v;
    }
    return any;
}

const char* CType(char kind)
{
    switch (kind) {
    case 'd': return "double";
    case 'f': return "float";
    case 's': return "char*";  // as the driver passes text
    case 'h': return "Ihandle*";
    default: return "int";  // n, and v: a registry reference
    }
}

std::string PushLine(char kind, int index)
{
    const char* call = "lua_pushnumber(L, ";
    switch (kind) {
    case 's': call = "iuplua_pushstringornil(L, "; break;
    case 'h': call = "iuplua_pushhandle(L, "; break;
    case 'v': call = "lua_rawgeti(L, LUA_REGISTRYINDEX, "; break;
    default: break;
    }
    // Appended piece by piece: g++ 12 warns (-Wrestrict) on a literal
    // added to a temporary string here.
    std::string line = "    ";
    line += call;
    line += 'a';
    line += std::to_string(index);
    line += ");\n";
    return line;
}

std::string Params(const Variant& v)
{
    std::string kinds;
    for (int index : v.order)
        kinds += v.luaArgs[static_cast<size_t>(index)];
    return kinds;
}

// One stub function: the callback's parameters in parameter order, pushed
// in Lua order.
std::string StubFunction(const std::string& fn, const std::string& name, const Variant& v)
{
    std::string out = std::string(v.textResult ? "const char* " : "int ") + fn + "(Ihandle* e";
    for (int index : v.order)
        out += std::string(", ") + CType(v.luaArgs[static_cast<size_t>(index)]) + " a" + std::to_string(index);
    out += ")\n{\n    lua_State* L = iuplua_callbackbegin(e, \"" + name + "\");\n";
    std::string fallback = v.textResult ? "nullptr" : "IUP_DEFAULT";
    out += "    if (!L)\n        return " + fallback + ";\n";
    // Room for the arguments and the message handler iuplua_docall adds,
    // whatever the Lua frame the driver raised the callback from left.
    out += "    if (!lua_checkstack(L, " + std::to_string(v.luaArgs.size() + 1) + ")) {\n        lua_pop(L, 3);\n" +
           "        return " + fallback + ";\n    }\n";
    for (size_t i = 0; i < v.luaArgs.size(); ++i)
        out += PushLine(v.luaArgs[i], static_cast<int>(i));
    out += std::string("    return ") + (v.textResult ? "iuplua_callbackendtext" : "iuplua_callbackend") + "(L, " +
           std::to_string(v.luaArgs.size()) + ");\n}\n";
    // The stub is registered with the signature of its type, and the driver
    // finds it only through a type of the same signature (qdCallbackFind):
    // the type must say what the row says. A registry reference is an int.
    std::string kinds = Params(v);
    std::replace(kinds.begin(), kinds.end(), 'v', 'n');
    std::string signature = std::string(1, v.textResult ? 's' : 'n') + "(" + kinds + ")";
    out += "static_assert(qdCallbackSignature<decltype(&" + fn + ")>() == \"" + signature + "\");\n\n";
    return out;
}

bool Generate(const Table& table, std::ostream& out)
{
    out << "// Generated by tools/gen_iupbindings from src/iup/iuplua5/iupbindings.tbl; do not edit.\n"
           "#include \"iup/iuplua5/iupbindings.h\"\n#include \"iup/iuplua5/iuplua.h\"\n#include \"iup/qd.h\"\n"
           "#include \"iup/qdcallbackkinds.h\"\n\n"
           "namespace {\n\ntemplate <class F>\nIcallback AsCallback(F f)\n{\n"
           "    return reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(f));\n}\n\n";
    std::map<const Variant*, std::string> functions;
    std::ostringstream arrays;
    for (const Library& lib : table.libraries) {
        if (lib.callbacks.empty())
            continue;
        arrays << "const IupLuaStub " << lib.stem << "Stubs[] = {\n";
        for (const std::string& name : lib.callbacks) {
            const Variant* v = FindVariant(table, name, lib.stem);
            if (!v)
                return Fail(0, "library " + lib.stem + ": callback " + name + " has no cb row");
            auto [it, added] = functions.emplace(v, name + "_" + std::to_string(functions.size()));
            if (added)
                out << StubFunction(it->second, name, *v);
            arrays << "    {\"" << lib.stem << "_" << name << "\", \"" << name << "\", AsCallback(" << it->second
                   << "), qdCallbackSignature<decltype(&" << it->second << ")>().data(), \"" << Params(*v) << "\", \""
                   << v->luaArgs << "\", '" << (v->textResult ? 's' : 'n') << "'},\n";
        }
        arrays << "};\n\n";
    }
    out << arrays.str() << "}  // namespace\n\n";
    out << "const IupLuaLibrary iupluaLibraries[] = {\n";
    for (char group : {'R', 'S'})
        for (const Library& lib : table.libraries) {
            if (lib.openedBy != group)
                continue;
            std::string stubs = lib.callbacks.empty() ? "nullptr, 0" : lib.stem + "Stubs, " + std::to_string(lib.callbacks.size());
            out << "    {\"" << lib.stem << "\", \"" << lib.constructor << "\", iuplua_new_" << lib.stem << ", '" << group
                << "', " << stubs << ", " << (lib.extras.empty() ? "nullptr" : lib.extras) << "},\n";
        }
    out << "};\nconst int iupluaLibraryCount = " << table.libraries.size() << ";\n\n";
    int index = 0;
    for (char group : {'R', 'S'})
        for (const Library& lib : table.libraries)
            if (lib.openedBy == group)
                out << "void iup" << lib.stem << "lua_open(lua_State* L) { iuplua_openlibrary(L, iupluaLibraries["
                    << index++ << "]); }\n";
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: gen_iupbindings <table> <output.cpp>\n");
        return 2;
    }
    Table table;
    std::ostringstream out;
    if (!ReadTable(argv[1], table) || !Generate(table, out))
        return 1;
    std::ofstream file(argv[2]);
    file << out.str();
    if (!file) {
        fprintf(stderr, "gen_iupbindings: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
