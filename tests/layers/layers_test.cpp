// The layers run one way: every source file of the product includes only
// headers of its own layer, of the layers below it and of include/; only
// rtlib touches the operating system (the server also SQLite and crypt);
// and every library of CMakeLists.txt links only layers below its own.
//
// The layer order is the one of the root README's layout table. Two layers
// of the same rank are peers and include nothing of each other.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
    std::string_view name;   // the library
    std::string_view folder; // relative to the source root
    int rank;                // lowest first
};

// The order, lowest first. include/ is beside every layer: its headers are
// shared records and the interfaces of rtlib (rt.h, rt_db.h, rt_start.h);
// they include only each other. The tools are programs on top.
constexpr Layer kLayers[] = {
    {"rtlib", "rtlib", 0},
    {"support", "support", 1},
    {"server", "server", 2},
    {"session", "session", 2},
    {"runtime_core", "runtime/core", 3},
    {"terminal", "terminal", 4},
    {"statements", "statements", 5},
    {"forms", "forms", 6},
    {"query", "query", 6},
    {"runtime_interp", "runtime/interp", 7},
    {"tools", "tools", 8},
};
constexpr std::string_view kShared = "include";

// Headers of the operating system and of the libraries it provides, and the
// layers that may include them.
bool systemHeader(std::string_view h)
{
    static const std::set<std::string_view> names{
        "unistd.h", "fcntl.h", "pwd.h",     "grp.h",   "termios.h", "signal.h", "csignal",
        "dirent.h", "dlfcn.h", "poll.h",    "netdb.h", "pthread.h", "curses.h", "ncurses.h",
        "term.h",   "spawn.h", "sqlite3.h", "crypt.h", "syslog.h",  "utmp.h"};
    return names.count(h) != 0 || h.starts_with("sys/") || h.starts_with("ncursesw/") ||
           h.starts_with("arpa/") || h.starts_with("netinet/");
}

bool systemHeaderAllowed(std::string_view layer, std::string_view h)
{
    if (layer == "rtlib" || layer == "tools") return true;
    if (layer == "server") return h == "sqlite3.h" || h == "crypt.h";
    return false;
}

const Layer* layerNamed(std::string_view name)
{
    for (const Layer& l : kLayers) {
        if (l.name == name) return &l;
    }
    return nullptr;
}

// The layer of a path relative to the root: the longest folder that holds it.
const Layer* layerOf(const std::string& rel)
{
    const Layer* best = nullptr;
    for (const Layer& l : kLayers) {
        const std::string prefix = std::string(l.folder) + "/";
        if (rel.starts_with(prefix) && (best == nullptr || l.folder.size() > best->folder.size())) best = &l;
    }
    return best;
}

// Whether a file of layer `from` may include a header of layer `to`.
bool mayInclude(const Layer& from, const Layer& to) { return from.name == to.name || to.rank < from.rank; }

fs::path sourceRoot()
{
    const char* dir = std::getenv("TALMA_SOURCE_DIR");
    return dir != nullptr ? fs::path(dir) : fs::path(TALMA_SOURCE_DIR_DEFAULT);
}

std::string relPath(const fs::path& root, const fs::path& p)
{
    return fs::relative(p, root).generic_string();
}

struct Include {
    std::string header;
    bool quoted;
    int line;
};

std::vector<Include> includesOf(const fs::path& file)
{
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> out;
    std::ifstream in(file);
    std::string text;
    int n = 0;
    while (std::getline(in, text)) {
        ++n;
        std::smatch m;
        if (std::regex_search(text, m, kInclude)) out.push_back({m[2].str(), m[1].str() == "\"", n});
    }
    return out;
}

bool sourceFile(const fs::path& p)
{
    const auto ext = p.extension();
    return ext == ".cpp" || ext == ".h";
}

// Every product source file (relative path) and every header by its file
// name and by its relative path.
struct Tree {
    std::vector<std::string> files;
    std::map<std::string, std::vector<std::string>> headersByName;
};

Tree scan(const fs::path& root)
{
    Tree t;
    std::vector<std::string_view> folders{kShared};
    for (const Layer& l : kLayers) folders.push_back(l.folder);
    std::set<std::string> seen;
    for (std::string_view f : folders) {
        for (const auto& e : fs::recursive_directory_iterator(root / f)) {
            if (!e.is_regular_file() || !sourceFile(e.path())) continue;
            const std::string rel = relPath(root, e.path());
            if (!seen.insert(rel).second) continue;
            t.files.push_back(rel);
            if (e.path().extension() == ".h") t.headersByName[e.path().filename().string()].push_back(rel);
        }
    }
    std::sort(t.files.begin(), t.files.end());
    return t;
}

// The relative path of the header a quoted include names: relative to the
// including file first, else by its file name anywhere in the product (the
// build puts every layer folder on the include path).
std::string resolve(const fs::path& root, const Tree& t, const std::string& file, const std::string& header)
{
    const fs::path near = (root / file).parent_path() / header;
    if (fs::exists(near)) return relPath(root, near);
    const auto it = t.headersByName.find(fs::path(header).filename().string());
    if (it == t.headersByName.end() || it->second.size() != 1) return {};
    return it->second.front();
}

// The violations of one file: "file:line: text".
std::vector<std::string> check(const fs::path& root, const Tree& t, const std::string& file)
{
    std::vector<std::string> out;
    const bool shared = file.starts_with(std::string(kShared) + "/");
    const Layer* from = shared ? nullptr : layerOf(file);
    if (!shared && from == nullptr) return {file + ": of no layer"};
    for (const Include& inc : includesOf(root / file)) {
        const std::string where = file + ":" + std::to_string(inc.line) + ": ";
        if (!inc.quoted) {
            if (systemHeader(inc.header) && (shared || !systemHeaderAllowed(from->name, inc.header))) {
                out.push_back(where + "<" + inc.header + ">: only rtlib touches the operating system");
            }
            continue;
        }
        const std::string target = resolve(root, t, file, inc.header);
        if (target.empty()) {
            // Quoted includes outside the product tree (the tests' helpers)
            // are not the product's; the product's own must be found.
            out.push_back(where + "\"" + inc.header + "\": no single product header of this name");
            continue;
        }
        const bool toShared = target.starts_with(std::string(kShared) + "/");
        if (toShared) continue;
        const Layer* to = layerOf(target);
        if (to == nullptr) {
            out.push_back(where + target + " is of no layer");
        } else if (shared) {
            out.push_back(where + "include/ holds shared records only, and includes " + target);
        } else if (!mayInclude(*from, *to)) {
            out.push_back(where + std::string(from->name) + " includes " + target + " of layer " +
                          std::string(to->name) + (to->rank == from->rank ? " (a peer)" : " (above it)"));
        }
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

TEST(Layers, EveryProductFolderHasALayer)
{
    const fs::path root = sourceRoot();
    std::vector<std::string> missing;
    for (const auto& e : fs::directory_iterator(root)) {
        if (!e.is_directory()) continue;
        const std::string name = e.path().filename().string();
        if (name.starts_with(".") || name.starts_with("build") || name == "tests" || name == "bench" ||
            name == "examples" || name == "scripts" || name == kShared) {
            continue;
        }
        for (const auto& f : fs::recursive_directory_iterator(e.path())) {
            if (!f.is_regular_file() || !sourceFile(f.path())) continue;
            const std::string rel = relPath(root, f.path());
            if (layerOf(rel) == nullptr) missing.push_back(rel);
        }
    }
    EXPECT_TRUE(missing.empty()) << "files of no layer (add their folder to kLayers):\n" << joined(missing);
}

TEST(Layers, IncludesRunDownward)
{
    const fs::path root = sourceRoot();
    const Tree t = scan(root);
    ASSERT_GT(t.files.size(), 100u) << "sources not found under " << root;
    std::vector<std::string> violations;
    for (const std::string& file : t.files) {
        const auto v = check(root, t, file);
        violations.insert(violations.end(), v.begin(), v.end());
    }
    EXPECT_TRUE(violations.empty()) << joined(violations);
}

// The check itself finds an include of a higher layer, of a peer and of the
// operating system: a scratch tree with one of each.
TEST(Layers, CheckFindsUpwardIncludes)
{
    const fs::path root = fs::temp_directory_path() / ("talma-layers-" + std::to_string(::getpid()));
    fs::remove_all(root);
    auto write = [&](const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    };
    write("include/shared.h", "#pragma once\n");
    write("runtime/interp/loop.h", "#pragma once\n");
    write("runtime/core/heap.h", "#pragma once\n#include \"shared.h\"\n");
    write("server/ks.h", "#pragma once\n");
    write("session/up.cpp", "#include \"heap.h\"\n#include \"ks.h\"\n#include <unistd.h>\n");
    write("statements/ok.cpp", "#include \"heap.h\"\n#include \"shared.h\"\n#include <vector>\n");
    write("runtime/core/up.cpp", "#include \"../interp/loop.h\"\n");
    Tree t;
    t.files = {"session/up.cpp", "statements/ok.cpp", "runtime/core/up.cpp"};
    t.headersByName = {{"shared.h", {"include/shared.h"}},
                       {"loop.h", {"runtime/interp/loop.h"}},
                       {"heap.h", {"runtime/core/heap.h"}},
                       {"ks.h", {"server/ks.h"}}};
    const auto session = check(root, t, "session/up.cpp");
    ASSERT_EQ(session.size(), 3u) << joined(session);
    EXPECT_NE(session[0].find("runtime/core/heap.h of layer runtime_core (above it)"), std::string::npos);
    EXPECT_NE(session[1].find("server/ks.h of layer server (a peer)"), std::string::npos);
    EXPECT_NE(session[2].find("<unistd.h>"), std::string::npos);
    EXPECT_TRUE(check(root, t, "statements/ok.cpp").empty());
    const auto core = check(root, t, "runtime/core/up.cpp");
    ASSERT_EQ(core.size(), 1u);
    EXPECT_NE(core[0].find("runtime/interp/loop.h of layer runtime_interp"), std::string::npos);
    fs::remove_all(root);
}

// talma_link(name deps...) of CMakeLists.txt: every dependency that is a
// layer lies below the library.
TEST(Layers, LibrariesLinkDownward)
{
    std::ifstream in(sourceRoot() / "CMakeLists.txt");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    static const std::regex kLink(R"(\ntalma_link\(([a-z_]+)([^)]*)\))");
    std::vector<std::string> violations;
    std::set<std::string> linked;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), kLink); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1].str();
        const Layer* from = layerNamed(name);
        ASSERT_NE(from, nullptr) << "talma_link of " << name << ", which is no layer";
        linked.insert(name);
        std::istringstream deps((*it)[2].str());
        std::string dep;
        while (deps >> dep) {
            const Layer* to = layerNamed(dep);
            if (to != nullptr && !(to->rank < from->rank)) violations.push_back(name + " links " + dep);
        }
    }
    EXPECT_GE(linked.size(), 10u) << "talma_link lines not found";
    EXPECT_TRUE(violations.empty()) << joined(violations);
}

} // namespace
