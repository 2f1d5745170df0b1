// korval-admin: sets up a server database of the stand-in Korval server:
// creates it with the catalog, adds users, runs SQL, loads seed rows and
// compiled modules.
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kscatalog.h"
#include "ksdialect.h"
#include "kssession.h"
#include "vdg91_loader.h"

namespace {

// A raw string, so that the backslash sequences of the seed format print as they are typed. The
// command functions repeat their own usage line when the arguments are wrong, so a change of
// syntax has to be made in both places.
constexpr const char* kHelp = R"(korval-admin: set up a database of the stand-in Korval server

usage:
  korval-admin create DB [--owner OWNER]
      Creates <TALMA_DATA>/DB.db with the catalog tables of OWNER (default
      SYSDBA), who becomes the owner of the local database.
  korval-admin catalog DB OWNER
      Adds the catalog tables of another catalog owner.
  korval-admin add-user DB USER [--kind KIND] [--owner OWNER] [--password-file FILE]
      Adds USER (or replaces its password, kind and owner). KIND is STANDARD,
      RESOURCE, DBA or SUPERDBA (default STANDARD); OWNER is the user's catalog
      owner (default: the local owner). The password is asked for twice on the
      terminal without echo, or read from the first line of FILE (a regular
      file that only its owner may read); it is never given on the command
      line. It is upper-cased as the logon screen does,
      unless it is written between quotes.
  korval-admin sql DB [--user USER] [STATEMENT]
      Runs one statement, or the statements read from standard input (each
      ends with a line holding only ';' or with a ';' at the end of a line).
      Rows of a query are printed with '|' between the columns. The work is
      committed at the end. USER (default: the local owner, with SUPERDBA
      rights) is the user the statements run as.
  korval-admin load DB FILE [--user USER]
      Loads rows from a seed file:
        # a comment
        TABLE OWNER.NAME (COLUMN1, COLUMN2, ...)
        value1|value2|...
      A field \N is NULL; \| \\ and \n stand for '|', '\' and a line feed;
      a field @PATH takes the bytes of the file PATH (relative to the seed
      file), \@ a leading '@'.
  korval-admin module DB OWNER PROGRAM MODULE VERSION FILE [--catalog OWNER]
      Stores a compiled module image (talma-asm --image output) as the OBJ
      column of SYSKELTORLIBRARY (MODULE, CODE, KELTOR) for version TEST or
      PROD, replacing an older one. The catalog is that of OWNER's catalog
      owner when OWNER is a user (talma reads it there), else the local owner's.
  korval-admin code-file DB VERSION FILE [--catalog OWNER]
      Stores every module of a code file (talma-asm output) as above, each
      under the owner, program and module names that the file gives it.
  korval-admin call-privilege DB OWNER PROGRAM [--catalog OWNER]
      Lets other owners' programs call the modules of OWNER's PROGRAM: a row
      of SYSKELTCALL in the catalog of OWNER's catalog owner.
  korval-admin --help

TALMA_DATA names the folder of the databases (default $HOME/.local/share/talma).
)";

// Prints to standard error, which keeps standard output for results, and returns 1 so that a
// command can end with "return Fail(...)" and pass the exit status on through main.
int Fail(const std::string& text)
{
    std::cerr << "korval-admin: " << text << "\n";
    return 1;
}

// The largest input: a module image, code file, seed file or @PATH field
// ends in a LONG column, which holds at most this many bytes.
constexpr std::uintmax_t kMaxInputBytes = 1'000'000'000;
// A password file holds one short line.
constexpr std::uintmax_t kMaxPasswordFileBytes = 4096;

// An input file must be a regular file of at most `limit` bytes (a device
// or a FIFO would be read without end or wait); empty when it is, else the
// reason.
std::string CheckInput(const std::string& path, std::uintmax_t limit)
{
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    if (ec) return "cannot read " + path + ": " + ec.message();
    // The type is tested before the size, because a size is only meaningful for a regular file.
    // Symbolic links are followed, so a link to a regular file passes.
    if (!std::filesystem::is_regular_file(st)) return path + ": not a regular file";
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return "cannot read " + path + ": " + ec.message();
    // A file of exactly the limit is accepted, for example 4096 bytes for a password file.
    if (size > limit) return path + ": larger than " + std::to_string(limit) + " bytes";
    return {};
}

// The bytes of an input file of at most `limit` bytes; nullopt with the
// reason in `err`.
std::optional<std::string> ReadBounded(const std::string& path, std::uintmax_t limit, std::string& err)
{
    // The assignment also clears an older message, so err is empty whenever bytes are returned
    // through the normal path. Load relies on this when it tests the message after each field.
    if (err = CheckInput(path, limit); !err.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err = "cannot read " + path;
        return std::nullopt;
    }
    std::string bytes;
    std::array<char, 65536> buffer{};
    // The last block is usually short, which makes read fail although bytes arrived, so gcount
    // decides as well. A file of 70000 bytes gives 65536, then 4464 with the stream failed, then
    // 0, which ends the loop.
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
        bytes.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > limit) { // the file grew while it was read
            err = path + ": larger than " + std::to_string(limit) + " bytes";
            return std::nullopt;
        }
    }
    return bytes;
}

std::string Upper(std::string s)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can have for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A name as the dialect takes it: upper-cased unless written in quotes.
std::string NameArg(const std::string& s)
{
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    // For example, abc becomes ABC, while "Abc" with its quotes becomes Abc.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return Upper(s);
}

// Terminal echo off while the password is typed; restored in every case.
class NoEcho {
public:
    NoEcho()
    {
        if (tcgetattr(STDIN_FILENO, &saved_) == 0) {
            // Only the ECHO bit is changed in a copy. The settings as found stay in saved_ for the
            // destructor.
            termios t = saved_;
            t.c_lflag &= static_cast<tcflag_t>(~ECHO);
            // TCSAFLUSH also throws away input that was typed but not yet read, so keys pressed
            // before the prompt do not get into the password.
            active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) == 0;
        }
    }
    ~NoEcho()
    {
        if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    // A copy would restore the terminal a second time, at the end of its own life, so copying is
    // ruled out.
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    termios saved_{};
    // True only when the settings were both read and changed. Otherwise saved_ holds nothing worth
    // restoring and the destructor leaves the terminal alone.
    bool active_ = false;
};

// Gives nullopt only when standard input is not a terminal, which the caller turns into a hint at
// --password-file. An end of input gives an empty line instead, and AddUser refuses that as an
// empty password.
std::optional<std::string> AskPassword(const std::string& prompt)
{
    if (!isatty(STDIN_FILENO)) return std::nullopt;
    std::cerr << prompt << std::flush;
    std::string line;
    {
        // The inner block ends the guard's life right after the line is read, so echo is on again
        // before anything else is printed.
        NoEcho guard;
        std::getline(std::cin, line);
    }
    // The user's Enter key was not echoed, so the line break has to be written here.
    std::cerr << "\n";
    return line;
}

// The command line after the command word: plain arguments in their order, and options as pairs of
// name and value, with the leading "--" kept in the name.
struct Args {
    std::vector<std::string> pos;
    std::vector<std::pair<std::string, std::string>> opts;
    // The first match wins, so of "--owner A --owner B" the value is A.
    std::optional<std::string> Opt(const std::string& name) const
    {
        for (const auto& [k, v] : opts)
            if (k == name) return v;
        return std::nullopt;
    }
};

// Splits the arguments by the option names that the command knows. It prints its own message on
// failure, so the caller only has to stop.
std::optional<Args> ParseArgs(int argc, char** argv, const std::vector<std::string>& known)
{
    Args a;
    // Index 0 is the program and 1 the command, so the arguments start at 2.
    for (int i = 2; i < argc; ++i) {
        std::string s = argv[i];
        if (s.rfind("--", 0) == 0) {
            // An option needs a value after it, and the value is taken as it stands, even when it
            // begins with "--". A plain argument cannot begin that way: an SQL statement opening
            // with a "--" comment would be refused here as an unknown option.
            if (std::find(known.begin(), known.end(), s) == known.end() || i + 1 >= argc) {
                Fail("unknown or incomplete option " + s);
                return std::nullopt;
            }
            a.opts.emplace_back(s, argv[++i]);
        } else {
            a.pos.push_back(s);
        }
    }
    return a;
}

// Turns a database name into a path and opens it. Creating refuses a file that is there already,
// and opening refuses one that is not, so a mistyped name ends in a message. On null, err holds
// the reason.
std::unique_ptr<ks::Db> OpenDb(const std::string& name, bool create, std::string& err)
{
    const std::string path = ks::DatabasePath(name);
    if (path.empty()) {
        err = "invalid database name (letters, digits, '_', '-', '.') or no data folder";
        return nullptr;
    }
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        if (std::filesystem::exists(path)) {
            err = path + " exists already";
            return nullptr;
        }
    } else if (!std::filesystem::exists(path)) {
        err = path + " does not exist (korval-admin create " + name + ")";
        return nullptr;
    }
    auto db = ks::Db::Open(path, create, err);
    // Open leaves its bare reason in err, and the path is put in front of it here.
    if (!db) err = path + ": " + err;
    return db;
}

// Opens an existing database and logs on without asking for a password. A named user must exist
// and brings the stored kind and catalog owner; without one the session runs as the local owner
// with SUPERDBA rights.
std::unique_ptr<ks::Session> AdminSession(const std::string& dbName, const std::optional<std::string>& user,
                                          std::string& err)
{
    auto db = OpenDb(dbName, false, err);
    if (!db) return nullptr;
    ks::UserRecord who;
    if (user) {
        auto u = ks::FindUser(*db, NameArg(*user));
        if (!u) {
            err = "unknown user " + *user;
            return nullptr;
        }
        who = *u;
    } else {
        const std::string owner = ks::LocalOwner(*db);
        who = {owner, ks::UserKind::SuperDba, owner, ""};
    }
    // The session takes over the database here, so the lookups that use db have to come before
    // this line. Later code reaches it through the session.
    auto s = std::make_unique<ks::Session>(std::move(db), 0, 0);
    s->LogOnAs(who);
    return s;
}

std::string ErrText(const ks::SqlError& e)
{
    return std::to_string(e.rc) + " at " + std::to_string(e.pos) + ": " + e.text;
}

int Create(const Args& a)
{
    if (a.pos.size() != 1) return Fail("create DB [--owner OWNER]");
    std::string err;
    auto db = OpenDb(a.pos[0], true, err);
    if (!db) return Fail(err);
    const std::string owner = NameArg(a.Opt("--owner").value_or("SYSDBA"));
    // An SqlError tests true when it carries a failure, so the body of such an "if" is the error
    // path throughout this program.
    if (auto e = ks::CreateCatalog(*db, owner)) return Fail(ErrText(e));
    std::cout << "created " << ks::DatabasePath(a.pos[0]) << " with the catalog of " << owner << "\n";
    return 0;
}

int Catalog(const Args& a)
{
    if (a.pos.size() != 2) return Fail("catalog DB OWNER");
    std::string err;
    auto db = OpenDb(a.pos[0], false, err);
    if (!db) return Fail(err);
    if (auto e = ks::CreateCatalog(*db, NameArg(a.pos[1]))) return Fail(ErrText(e));
    return 0;
}

// Collects and checks everything first: the kind, the password from a file or from two prompts,
// then its length. The database is written only by StoreUser near the end, so an earlier refusal
// leaves the user as it was.
int AddUser(const Args& a)
{
    if (a.pos.size() != 2)
        return Fail("add-user DB USER [--kind KIND] [--owner OWNER] [--password-file FILE]");
    std::string err;
    auto db = OpenDb(a.pos[0], false, err);
    if (!db) return Fail(err);
    auto kind = ks::ParseUserKind(a.Opt("--kind").value_or("STANDARD"));
    if (!kind) return Fail("KIND is STANDARD, RESOURCE, DBA or SUPERDBA");
    std::string password;
    if (auto file = a.Opt("--password-file")) {
        // As the user-key file: private to its owner.
        if (std::string why = CheckInput(*file, kMaxPasswordFileBytes); !why.empty()) return Fail(why);
        using P = std::filesystem::perms;
        // Any permission bit for group or others is enough to refuse the file, not just the read
        // bits. Modes 600 and 400 pass, 640 does not.
        if ((std::filesystem::status(*file).permissions() & (P::group_all | P::others_all)) != P::none)
            return Fail(*file + ": readable by others: chmod 600");
        std::ifstream in(*file);
        if (!in || !std::getline(in, password)) return Fail("cannot read the password from " + *file);
        // getline cuts the line feed but not a carriage return, which would otherwise become part
        // of the password when the file has CRLF line ends.
        if (!password.empty() && password.back() == '\r') password.pop_back();
    } else {
        auto first = AskPassword("Password for " + a.pos[1] + ": ");
        if (!first) return Fail("no terminal to ask for the password: use --password-file");
        auto second = AskPassword("Again: ");
        if (!second || *first != *second) return Fail("the passwords differ");
        password = *first;
    }
    // As the logon screen takes it: quoted keeps its case, else upper case.
    if (password.size() >= 2 && (password.front() == '"' || password.front() == '\'') &&
        password.back() == password.front())
        password = password.substr(1, password.size() - 2);
    else
        password = Upper(password);
    while (!password.empty() && password.back() == ' ') password.pop_back();
    // The checks come after the quotes and trailing blanks are gone, so the limit of 18 does not
    // count the quotes, and a password of blanks only is refused as empty.
    if (password.empty()) return Fail("an empty password is not allowed");
    if (password.size() > 18) return Fail("a password has at most 18 characters");
    ks::UserRecord u{NameArg(a.pos[1]), *kind, NameArg(a.Opt("--owner").value_or(ks::LocalOwner(*db))), ""};
    auto e = ks::StoreUser(*db, u, password);
    std::fill(password.begin(), password.end(), '\0');
    if (e) return Fail(ErrText(e));
    std::cout << "user " << u.name << " (" << ks::UserKindName(u.kind) << ", catalog owner " << u.owner
              << ")\n";
    return 0;
}

// Reads all statements before running the first one, so with standard input nothing is executed
// until the input ends. A failed statement does not stop the ones after it.
int Sql(const Args& a)
{
    if (a.pos.empty() || a.pos.size() > 2) return Fail("sql DB [--user USER] [STATEMENT]");
    std::string err;
    auto s = AdminSession(a.pos[0], a.Opt("--user"), err);
    if (!s) return Fail(err);
    std::vector<std::string> statements;
    if (a.pos.size() == 2) {
        statements.push_back(a.pos[1]);
    } else {
        std::string line;
        std::string cur;
        while (std::getline(std::cin, line)) {
            std::string t = line;
            while (!t.empty() && (t.back() == ' ' || t.back() == '\r')) t.pop_back();
            // Only a ';' at the end of a line closes a statement, so one in the middle of a line
            // stays part of the text. The lines "SELECT A" and "FROM T;" become one statement with
            // a line feed between them.
            if (t == ";" || (!t.empty() && t.back() == ';')) {
                if (t != ";") cur += t.substr(0, t.size() - 1);
                statements.push_back(cur);
                cur.clear();
            } else {
                cur += line + "\n";
            }
        }
        // The last statement may lack its ';'. What is left over runs too, unless it is only white
        // space.
        if (cur.find_first_not_of(" \n\t") != std::string::npos) statements.push_back(cur);
    }
    int failures = 0;
    for (const auto& st : statements) {
        // The first callback receives the column names of a query, the second one row at a time.
        auto e = s->RunText(
            st,
            [](const std::vector<std::string>& names) {
                for (std::size_t i = 0; i < names.size(); ++i) std::cout << (i ? "|" : "") << names[i];
                std::cout << "\n";
            },
            [](const std::vector<std::optional<std::string>>& row) {
                for (std::size_t i = 0; i < row.size(); ++i) {
                    // Trailing blanks are cut for printing only. NULL is printed as the word, so
                    // it looks the same as a column holding that text.
                    std::string v = row[i] ? *row[i] : "NULL";
                    while (!v.empty() && v.back() == ' ') v.pop_back();
                    std::cout << (i ? "|" : "") << v;
                }
                std::cout << "\n";
            });
        // A result of 100 passes without a message and does not count towards the exit status.
        if (e && e.rc != 100) {
            std::cerr << "korval-admin: " << ErrText(e) << "\n  in: " << st << "\n";
            ++failures;
        }
    }
    // The commit is made even when some statements failed, so the work of the others is kept while
    // the exit status still becomes 1.
    if (auto e = s->Commit()) return Fail(ErrText(e));
    return failures ? 1 : 0;
}

// One field of a seed line.
std::optional<std::string> Field(const std::string& raw, const std::filesystem::path& base, std::string& err)
{
    // Only a field that is exactly \N is NULL. An empty field is an empty string.
    if (raw == "\\N") return std::nullopt;
    if (!raw.empty() && raw[0] == '@') {
        // The path is used as written, without resolving escapes. Joining with an absolute path
        // drops the base, so only relative paths depend on the seed file's folder.
        auto bytes = ReadBounded((base / raw.substr(1)).string(), kMaxInputBytes, err);
        // A failed read returns an empty string, because nullopt would mean NULL. The caller must
        // look at err to tell the two apart.
        return bytes ? std::move(*bytes) : std::string();
    }
    std::string v;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A backslash is dropped and the next character kept, except that n becomes a line feed.
        // So \@ gives a plain '@', since the test above sees the backslash first. A backslash with
        // nothing after it stays.
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            const char n = raw[++i];
            v += n == 'n' ? '\n' : n;
        } else {
            v += raw[i];
        }
    }
    return v;
}

// Reads the seed file line by line. A TABLE line sets the target and columns for the rows that
// follow until the next one, and each row goes through Field and is inserted at once.
int Load(const Args& a)
{
    if (a.pos.size() != 2) return Fail("load DB FILE [--user USER]");
    std::string err;
    auto s = AdminSession(a.pos[0], a.Opt("--user"), err);
    if (!s) return Fail(err);
    if (std::string why = CheckInput(a.pos[1], kMaxInputBytes); !why.empty()) return Fail(why);
    std::ifstream in(a.pos[1]);
    if (!in) return Fail("cannot read " + a.pos[1]);
    const auto base = std::filesystem::path(a.pos[1]).parent_path();
    std::string owner;
    std::string table;
    std::vector<std::string> columns;
    std::string line;
    int lineNo = 0;
    int rows = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A row whose first value starts with '#' can be written with \# instead, which Field
        // turns back into '#'. The same works for a value that begins with "TABLE ".
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("TABLE ", 0) == 0) {
            ks::SqlError e;
            // The 6 characters of "TABLE " are cut first, so the tokens are the owner, a dot, the
            // name and then the column list.
            auto toks = ks::Tokenize(line.substr(6), e);
            if (e || toks.size() < 4 || toks[1].kind != ks::Tok::Dot)
                return Fail(a.pos[1] + ":" + std::to_string(lineNo) + ": TABLE OWNER.NAME (COLUMNS)");
            owner = toks[0].text;
            table = toks[2].text;
            columns.clear();
            // Only plain and quoted identifiers are taken, which skips the brackets and commas.
            for (std::size_t i = 3; i < toks.size(); ++i)
                if (toks[i].kind == ks::Tok::Ident || toks[i].kind == ks::Tok::QIdent)
                    columns.push_back(toks[i].text);
            continue;
        }
        if (table.empty())
            return Fail(a.pos[1] + ":" + std::to_string(lineNo) + ": rows before a TABLE line");
        std::vector<std::optional<std::string>> values;
        std::string cur;
        bool escaped = false;
        // The added '|' closes the last field, so the loop needs no extra step after it. The line
        // "a||" gives three fields, the last two empty.
        for (char c : line + "|") {
            if (!escaped && c == '\\') {
                escaped = true;
                // The backslash is kept in the field, because this loop only finds the separators
                // and Field does the decoding. The text a\|b stays one field here and becomes a|b
                // there.
                cur += c;
                continue;
            }
            if (!escaped && c == '|') {
                std::string ferr;
                values.push_back(Field(cur, base, ferr));
                if (!ferr.empty()) return Fail(a.pos[1] + ":" + std::to_string(lineNo) + ": " + ferr);
                cur.clear();
                continue;
            }
            escaped = false;
            cur += c;
        }
        if (auto e = s->InsertRow(owner, table, columns, values))
            return Fail(a.pos[1] + ":" + std::to_string(lineNo) + ": " + ErrText(e));
        ++rows;
    }
    // Reached only when every row was accepted; a bad row returns before the commit.
    if (auto e = s->Commit()) return Fail(ErrText(e));
    std::cout << rows << " rows loaded\n";
    return 0;
}

// The catalog that talma reads a user's programs from: the catalog owner of
// the program's owner when that owner is a user, else the local owner's.
std::string CatalogOf(ks::Session& s, const std::string& owner, const std::optional<std::string>& given)
{
    if (given) return NameArg(*given);
    // The name is looked up as given, so callers have to bring it into its stored form first.
    // Module and CallPrivilege do so with NameArg, while CodeFile uses the name from the file.
    if (auto u = ks::FindUser(s.database(), owner)) return u->owner;
    return ks::LocalOwner(s.database());
}

// Empty when the bytes are a module image that talma's loader accepts, else
// the loader's reason: the catalog holds nothing that talma cannot run.
std::string ImageFault(const std::string& bytes)
{
    // This is a view of the string's bytes, not a copy, so the string must outlive the load below.
    const std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size());
    std::vector<std::uint8_t> room;
    // The loader calls this with the length it needs and writes into the span it gets. The buffer
    // belongs to this function and is captured by reference, so it stays valid for the whole call.
    const CodeReserve reserve = [&room](std::int32_t length, std::span<std::uint8_t>& span) {
        room.assign(static_cast<std::size_t>(length), 0);
        span = room;
        return kLoadOk;
    };
    const std::array<char, 3> language{' ', ' ', ' '};
    ModuleHeader header;
    ModulePlacement placement;
    CodeFault fault;
    // A trial run: the header, the placement and the loaded code are dropped afterwards, and only
    // the status and the reason are used.
    const int status =
        d91loadimage(image, language, d91ebcdictoascii(nullptr), reserve, header, placement, fault);
    if (status == kLoadOk) return {};
    return "not a module image talma loads (" + std::to_string(status) + ")" +
           (fault.reason.empty() ? std::string() : ": " + std::string(fault.reason));
}

// Stores one module image under its key, replacing an older one.
ks::SqlError StoreModule(ks::Session& s, const std::string& catalog, const std::string& owner,
                         const std::string& program, const std::string& module, const std::string& version,
                         const std::string& image)
{
    // Names and values are matched by position, so cols and key must change together: APPLICATION
    // takes the program, PROGLANG is KELTOR and SUBTYPE is CODE.
    const std::vector<std::string> cols = {"OBJTYPE",  "OWNER",   "APPLICATION", "MODULE",
                                           "PROGLANG", "SUBTYPE", "VERSION"};
    const std::vector<std::optional<std::string>> key = {"MODULE", owner,  program, module,
                                                         "KELTOR", "CODE", version};
    std::vector<std::string> allCols = cols;
    allCols.push_back("OBJ");
    std::vector<std::optional<std::string>> values = key;
    values.push_back(image);
    // The insert is tried first, and only a duplicate key leads to delete and insert again.
    // Nothing is committed here, so the caller's commit covers both steps, and any other error is
    // returned as it is.
    ks::SqlError e = s.InsertRow(catalog, "SYSKELTORLIBRARY", allCols, values);
    if (e && e.rc == ks::kRcDuplicateKey) { // an older image of the module goes first
        e = s.DeleteRow(catalog, "SYSKELTORLIBRARY", cols, key);
        if (!e) e = s.InsertRow(catalog, "SYSKELTORLIBRARY", allCols, values);
    }
    return e;
}

// Accepts either case, so test gives TEST. Any other word gives nullopt, and the callers stop
// before they read the file.
std::optional<std::string> Version(const std::string& given)
{
    const std::string version = Upper(given);
    if (version != "TEST" && version != "PROD") return std::nullopt;
    return version;
}

int Module(const Args& a)
{
    if (a.pos.size() != 6) return Fail("module DB OWNER PROGRAM MODULE VERSION FILE [--catalog OWNER]");
    std::string err;
    auto s = AdminSession(a.pos[0], std::nullopt, err);
    if (!s) return Fail(err);
    const auto version = Version(a.pos[4]);
    if (!version) return Fail("VERSION is TEST or PROD");
    const auto image = ReadBounded(a.pos[5], kMaxInputBytes, err);
    if (!image) return Fail(err);
    // The image has to pass the loader before it is stored, so a refused file leaves the older
    // image in place.
    if (const std::string why = ImageFault(*image); !why.empty()) return Fail(a.pos[5] + ": " + why);
    const std::string owner = NameArg(a.pos[1]);
    // Program and module names are upper-cased without looking at quotes, unlike the owner, which
    // goes through NameArg.
    const std::string program = Upper(a.pos[2]);
    const std::string module = Upper(a.pos[3]);
    const std::string catalog = CatalogOf(*s, owner, a.Opt("--catalog"));
    if (auto e = StoreModule(*s, catalog, owner, program, module, *version, *image)) return Fail(ErrText(e));
    if (auto c = s->Commit()) return Fail(ErrText(c));
    std::cout << "module " << owner << "." << program << "." << module << " (" << *version << ", "
              << image->size() << " bytes, catalog " << catalog << ")\n";
    return 0;
}

// A name field of a code file: 18 characters, trailing blanks cut.
std::string CodeFileName(const std::string& bytes, std::size_t at)
{
    // The caller must have checked that the field lies within the file. "A" with 17 blanks gives
    // "A"; blanks inside a name stay, and zero bytes at the end are cut like blanks.
    std::string name = bytes.substr(at, 18);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    return name;
}

// A digit field of a code file; characters that are not digits are skipped.
long long CodeFileNumber(const std::string& bytes, std::size_t at, std::size_t width)
{
    // The digits are gathered from left to right, so "0000000034" gives 34, and a field without
    // digits gives 0. With the widths used here, 4 and 10, the result fits easily.
    long long n = 0;
    for (std::size_t i = at; i < at + width; ++i)
        if (bytes[i] >= '0' && bytes[i] <= '9') n = n * 10 + (bytes[i] - '0');
    return n;
}

int CodeFile(const Args& a)
{
    if (a.pos.size() != 3) return Fail("code-file DB VERSION FILE [--catalog OWNER]");
    std::string err;
    auto s = AdminSession(a.pos[0], std::nullopt, err);
    if (!s) return Fail(err);
    const auto version = Version(a.pos[1]);
    if (!version) return Fail("VERSION is TEST or PROD");
    const auto file = ReadBounded(a.pos[2], kMaxInputBytes, err);
    if (!file) return Fail(err);
    // The header is a flag, two 10-digit sizes, a 4-digit count and three names of 18, which makes
    // 79. The count therefore starts at 1 + 10 + 10 = 21. A record is three such names and a
    // 10-digit length, which makes 64.
    constexpr std::size_t kHeader = 79;
    constexpr std::size_t kRecord = 64;
    if (file->size() < kHeader) return Fail(a.pos[2] + ": not a code file (header cut)");
    const long long count = CodeFileNumber(*file, 21, 4);
    std::size_t at = kHeader;
    // at moves over a record and then over its image. With two images of 34 bytes it goes 79, 143,
    // 177, 241 and ends at 275. Bytes after the last counted module are not looked at.
    for (long long m = 0; m < count; ++m) {
        // at does not pass the end of the file, because each step is checked before it is made.
        // The subtraction therefore cannot wrap below zero.
        if (file->size() - at < kRecord)
            return Fail(a.pos[2] + ": module record " + std::to_string(m + 1) + " cut");
        const std::string owner = CodeFileName(*file, at);
        const std::string program = CodeFileName(*file, at + 18);
        const std::string module = CodeFileName(*file, at + 36);
        const auto length = static_cast<std::size_t>(CodeFileNumber(*file, at + 54, 10));
        at += kRecord;
        if (file->size() - at < length) return Fail(a.pos[2] + ": module " + module + " cut");
        if (const std::string why = ImageFault(file->substr(at, length)); !why.empty())
            return Fail(module + ": " + why);
        const std::string catalog = CatalogOf(*s, owner, a.Opt("--catalog"));
        if (auto e = StoreModule(*s, catalog, owner, program, module, *version, file->substr(at, length)))
            return Fail(module + ": " + ErrText(e));
        std::cout << "module " << owner << "." << program << "." << module << " (" << *version << ", "
                  << length << " bytes, catalog " << catalog << ")\n";
        at += length;
    }
    // One commit for the whole file. A fault in a later module returns before this point, so the
    // "module" lines printed so far do not yet mean that the images are committed.
    if (auto c = s->Commit()) return Fail(ErrText(c));
    return 0;
}

int CallPrivilege(const Args& a)
{
    if (a.pos.size() != 3) return Fail("call-privilege DB OWNER PROGRAM [--catalog OWNER]");
    std::string err;
    auto s = AdminSession(a.pos[0], std::nullopt, err);
    if (!s) return Fail(err);
    const std::string owner = NameArg(a.pos[1]);
    const std::string program = Upper(a.pos[2]);
    const std::string catalog = CatalogOf(*s, owner, a.Opt("--catalog"));
    const std::vector<std::string> cols = {"OWNER", "APPLICATION", "PRIVILEGE"};
    ks::SqlError e = s->InsertRow(catalog, "SYSKELTCALL", cols, {owner, program, "CALL"});
    // An existing row already grants the privilege, so a duplicate counts as success and the
    // command can be repeated.
    if (e && e.rc != ks::kRcDuplicateKey) return Fail(ErrText(e));
    if (auto c = s->Commit()) return Fail(ErrText(c));
    std::cout << "call privilege " << owner << "." << program << " (catalog " << catalog << ")\n";
    return 0;
}

} // namespace

// The command word is looked up twice: first to parse the arguments with the options it allows,
// then to run it. A new command needs an entry in both places.
int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::cout << kHelp;
        // Help that was asked for ends with 0, a call without any command with 1.
        return argc < 2 ? 1 : 0;
    }
    const std::string cmd = argv[1];
    std::optional<Args> a;
    if (cmd == "create")
        a = ParseArgs(argc, argv, {"--owner"});
    else if (cmd == "catalog")
        a = ParseArgs(argc, argv, {});
    else if (cmd == "add-user")
        a = ParseArgs(argc, argv, {"--kind", "--owner", "--password-file"});
    else if (cmd == "sql" || cmd == "load")
        a = ParseArgs(argc, argv, {"--user"});
    else if (cmd == "module" || cmd == "code-file" || cmd == "call-privilege")
        a = ParseArgs(argc, argv, {"--catalog"});
    else
        return Fail("unknown command " + cmd + " (korval-admin --help)");
    // ParseArgs has already printed the reason, so only the exit status is left to give.
    if (!a) return 1;
    if (cmd == "create") return Create(*a);
    if (cmd == "catalog") return Catalog(*a);
    if (cmd == "add-user") return AddUser(*a);
    if (cmd == "sql") return Sql(*a);
    if (cmd == "load") return Load(*a);
    if (cmd == "code-file") return CodeFile(*a);
    if (cmd == "call-privilege") return CallPrivilege(*a);
    // Unknown words were turned away above, so only "module" is left here. A command missing from
    // the second list would end up in Module by mistake.
    return Module(*a);
}
