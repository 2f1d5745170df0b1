// Start parameters: the talma command line, the password from the
// environment or the user-key file, and the user-key file itself.
#include "rt.h"
#include "rtinternal.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Turns the command line, the environment and the user-key file into what a run starts with:
// connect parameters, start record and password. Arguments are read from WinArgc and WinArgv, so
// these must be set before RtGetStartParams is called. That function blanks its outputs, collects
// the options as raw text, then checks each value against the width of its field while copying it.
// A user-key entry only fills connect values that no option gave, and the password is handled
// last. RtGetUserKey uses the same file reader for a key that already stands in the parameters. A
// failure leaves ok false and a reason of at most 40 characters.
int WinArgc = 0;
char** WinArgv = nullptr;

namespace {

// Printed as it stands by --help. The option names are repeated in the table of parseOptions, so a
// new or renamed option has to be changed in both places.
constexpr std::string_view kUsage = R"(talma: runs Talma programs of the Korval database system

usage:
  talma --file FILE [--batch] [PROGRAM OPTIONS]
      Runs the compiled code file FILE (talma-asm output); no database is
      used. With --batch without a screen.
  talma --program PROGRAM [--batch] [CONNECT OPTIONS] [PROGRAM OPTIONS]
      Logs on to the database and runs PROGRAM from its catalog, in the
      version that the user setting KEL_VERSION names (TEST, whose missing
      modules come from PROD). With --batch without a screen.
  talma --no-database | --version
      Starts without a database connection and shows the version line.
  talma --help

connect options:
  -u, --user USER         the user name (upper-cased unless written in quotes)
  -d, --database DB       the server database (<TALMA_DATA>/DB.db)
  -n, --node NODE         the server node; blank (the default) is this host
  -k, --user-key KEY      user, database, node and password from the entry KEY
                          of the user-key file $HOME/.TRESK; options given as
                          well take precedence
      --logon             always show the logon screen
      --sql-mode MODE     KORVAL (the default), ANSI, DB2, ORACLE or ORACOMP
      --isolation N       isolation level 0 to 3
      --timeout SECONDS   session timeout
      --cache-limit N     server cache limit

program options:
  -o, --owner OWNER       owner of the program (default: the user)
  -m, --module MODULE     the module to start (default START)
  -a, --params TEXT       parameter text for the program, items separated by
                          blanks, quoted with ' or " (at most 132 characters)

The password is never given on the command line. It comes from the variable
TALMA_PASSWORD, from the user-key entry, or from the logon screen; like the
logon screen takes it, it is upper-cased unless it is written between quotes.
The user-key file holds one entry a line, KEY|USER|DATABASE|NODE|PASSWORD
(lines starting with # are comments), and must be readable by its owner
alone (chmod 600).

Exit codes: 0 the program ended without error (or STOP 0); 1 no usable
database session, or the start could not go on; 4 user or password refused;
5 an unusable code file; 6 the user lacks the privilege; 8 the program ended
with an error; min(|code|, 127) for STOP code; other logon failures 2 and 3.
)";

constexpr std::string_view kUserKeyFile = ".TRESK";
// RtGetEnv withholds a variable of the same name from programs. The two constants are separate, so
// a new name must be entered in both.
constexpr std::string_view kPasswordVariable = "TALMA_PASSWORD";

// What the command line asked for.
struct Options {
    // An optional tells an option that was not given from one given empty. With "--node=" the node
    // is an empty string that still takes precedence over the node of the user-key entry.
    std::optional<std::string> user, database, node, key, owner, program, module, file, params, sqlMode,
        isolation, timeout, cacheLimit;
    bool batch = false;
    bool noDatabase = false;
    bool logon = false;
    bool help = false;
};

// One parsed line of the user-key file. The password is held as written there, quotes included,
// and the holder has to wipe it.
struct KeyEntry {
    std::string user, database, node, password;
};

// Changes only a to z, whatever the locale; bytes above 127, such as accented letters, stay as
// they are.
std::string upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// A name or password as the logon screen takes it: written between quotes
// it keeps its case (without the quotes), otherwise it is upper-cased.
std::string logonText(const std::string& text)
{
    // The length test keeps a lone quote from serving as both the opening and the closing one. So
    // 'Ab' gives Ab, Ab gives AB, and a pair of quotes with nothing between gives an empty text.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
        return text.substr(1, text.size() - 2);
    }
    return upper(text);
}

// A carriage return counts as a blank at the end only, so that the last field of a line with CRLF
// ending comes out like any other.
std::string trimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The fill has to come first, because clear() only resets the length. The string can be used again
// afterwards.
void wipe(std::string& secret)
{
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

// The failure text of a start: blank-padded or cut to 40 characters.
bool fail(std::array<char, 40>& text, std::string_view why)
{
    rtPutText(text, why);
    // Returning false lets a bool function set the text and leave in one statement; void callers
    // ignore the result.
    return false;
}

// Collects text only; lengths, numbers and combinations are checked by RtGetStartParams. There are
// no positional arguments: whatever matches no flag and no table row ends the start as an unknown
// option. Flags may be repeated, options with a value may not.
bool parseOptions(Options& o, std::array<char, 40>& text)
{
    struct Valued {
        std::string_view shortName;
        std::string_view longName;
        std::optional<std::string> Options::*field;
    };
    // The member pointer of a row says which field of Options it fills, so one loop serves all
    // rows. An empty short name marks an option that has only the long form.
    static constexpr std::array<Valued, 13> kValued{{
        {"-u", "--user", &Options::user},
        {"-d", "--database", &Options::database},
        {"-n", "--node", &Options::node},
        {"-k", "--user-key", &Options::key},
        {"-o", "--owner", &Options::owner},
        {"-p", "--program", &Options::program},
        {"-m", "--module", &Options::module},
        {"-f", "--file", &Options::file},
        {"-a", "--params", &Options::params},
        {"", "--sql-mode", &Options::sqlMode},
        {"", "--isolation", &Options::isolation},
        {"", "--timeout", &Options::timeout},
        {"", "--cache-limit", &Options::cacheLimit},
    }};
    // Element 0 is the name the program was called by, so the options begin at 1.
    for (int i = 1; i < WinArgc; ++i) {
        const std::string_view arg = WinArgv[i] != nullptr ? WinArgv[i] : "";
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            continue;
        }
        if (arg == "--batch") {
            o.batch = true;
            continue;
        }
        if (arg == "--no-database" || arg == "--version") {
            o.noDatabase = true;
            continue;
        }
        if (arg == "--logon") {
            o.logon = true;
            continue;
        }
        bool known = false;
        for (const Valued& v : kValued) {
            std::optional<std::string> value;
            // Without the test for an empty short name, an empty argument would match the row of
            // --sql-mode and swallow the argument after it.
            if (arg == v.longName || (!v.shortName.empty() && arg == v.shortName)) {
                // The next argument is the value whatever it looks like: "--file --batch" names a
                // file called --batch and does not set the batch flag.
                if (i + 1 >= WinArgc || WinArgv[i + 1] == nullptr) {
                    return fail(text, "option " + std::string(v.longName) + " needs a value");
                }
                value = WinArgv[++i];
            } else if (arg.size() > v.longName.size() && arg.substr(0, v.longName.size()) == v.longName &&
                       arg[v.longName.size()] == '=') {
                // For "--module=START" the long name has 8 characters, position 8 holds the equals
                // sign and the value starts at 9. Requiring that sign keeps "--modules" from
                // passing as "--module". Short names have no such form.
                value = std::string(arg.substr(v.longName.size() + 1));
            } else {
                continue;
            }
            known = true;
            // Tests presence, not content, so an empty first value counts too. "-u A --user=B" is
            // refused because both spellings fill the same field.
            if (o.*v.field) return fail(text, "option " + std::string(v.longName) + " given twice");
            o.*v.field = std::move(value);
            break;
        }
        if (!known) return fail(text, "unknown option " + std::string(arg));
    }
    return true;
}

// Copies a value into a blank-padded field; false when it is longer.
bool putField(std::span<char> field, const std::string& value)
{
    // A value that is too long leaves the field untouched, never cut, so a shortened name cannot
    // reach the database by accident.
    if (value.size() > field.size()) return false;
    rtPutText(field, value);
    return true;
}

bool parseShort(const std::string& value, std::int16_t& out)
{
    // Six characters hold the longest value in range, -32768. The empty text is refused here
    // because strtol would return 0 for it with nothing left over.
    if (value.empty() || value.size() > 6) return false;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(value.c_str(), &end, 10);
    // A character left over after the digits, as in "12x", refuses the value. The output is
    // written only after all tests, so a refused number leaves the previous one in place.
    if (errno != 0 || end == nullptr || *end != '\0' || n < -32768 || n > 32767) return false;
    out = static_cast<std::int16_t>(n);
    return true;
}

// HOME takes precedence; the password database serves when it is unset or empty. An empty result
// means that no home folder is known, which readUserKey reports as a failure.
std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    std::array<char, 4096> work{};
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, and then sets found to null, so both
    // have to be tested.
    if (getpwuid_r(geteuid(), &entry, work.data(), work.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

// Owns a file descriptor.
class Fd {
public:
    // Takes the result of open as it is: a negative value is kept for the caller to test, and the
    // destructor then closes nothing.
    explicit Fd(int fd)
        : fd_(fd)
    {
    }
    ~Fd()
    {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor a second time, by when the number may belong to
    // another file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The entry of `key` in the user-key file. The file must be a regular file
// of the process's user that nobody else may read or write.
bool readUserKey(const std::string& key, KeyEntry& entry, std::array<char, 40>& text)
{
    const std::string home = homeFolder();
    if (home.empty()) return fail(text, "no home folder for the user-key file");
    const std::string path = home + "/" + std::string(kUserKeyFile);
    // Without O_NONBLOCK the open of a FIFO would wait for a writer before
    // the file type is checked.
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    // Each failure of the open is reported this way, including a symbolic link at that path, which
    // O_NOFOLLOW refuses.
    if (fd.get() < 0) return fail(text, "no user-key file $HOME/.TRESK");
    struct stat st { };
    // fstat looks at the descriptor already open, so type, owner and mode belong to the very file
    // that is read below, even if the path is replaced meanwhile.
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(text, "user-key file is not a plain file");
    if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        return fail(text, "user-key file open to others: chmod 600");
    }
    std::string content;
    std::array<char, 4096> buffer{};
    // A read may deliver less than the buffer holds, so only a result of 0 ends the loop. One that
    // was interrupted by a signal is repeated.
    for (;;) {
        const ssize_t n = read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::fill(content.begin(), content.end(), '\0');
            return fail(text, "user-key file cannot be read");
        }
        if (n == 0) break;
        content.append(buffer.data(), static_cast<std::size_t>(n));
    }
    std::fill(buffer.begin(), buffer.end(), '\0');
    // Both sides of the comparison are trimmed and upper-cased, so keys are found regardless of
    // the case of their letters.
    const std::string wanted = upper(trimBlanks(key));
    bool found = false;
    std::size_t start = 0;
    // The first entry with the wanted key wins; later ones with the same key are not looked at.
    while (start < content.size() && !found) {
        std::size_t end = content.find('\n', start);
        // A last line without a newline ends with the content; start then lies one past the end
        // and the loop stops.
        if (end == std::string::npos) end = content.size();
        const std::string_view line(content.data() + start, end - start);
        start = end + 1;
        if (trimBlanks(line).empty() || trimBlanks(line).front() == '#') continue;
        std::vector<std::string_view> fields;
        std::size_t from = 0;
        // Only the first four bars separate fields, so a password may contain bars itself:
        // "K1|U1|DB1||a|b" gives an empty node and the password "a|b".
        for (int k = 0; k < 4; ++k) {
            const std::size_t bar = line.find('|', from);
            if (bar == std::string_view::npos) break;
            fields.push_back(line.substr(from, bar - from));
            from = bar + 1;
        }
        // A line with fewer than four bars is passed over without a message, so a malformed entry
        // shows up as a key that was not found.
        if (fields.size() != 4 || upper(trimBlanks(fields[0])) != wanted) continue;
        entry.user = trimBlanks(fields[1]);
        entry.database = trimBlanks(fields[2]);
        entry.node = trimBlanks(fields[3]);
        std::string_view password = line.substr(from);
        // Only blanks and carriage returns at the end are dropped. Leading blanks belong to the
        // password, and quotes around it protect trailing ones.
        while (!password.empty() && (password.back() == '\r' || password.back() == ' '))
            password.remove_suffix(1);
        entry.password = std::string(password);
        found = true;
    }
    // The fields above are views into this buffer, so the entry must hold its own copies before
    // the buffer is overwritten.
    std::fill(content.begin(), content.end(), '\0');
    if (!found) return fail(text, "user key not in the user-key file");
    return true;
}

// The clear password of the start: the user-key entry's, else the
// environment's. The variable is removed once read, so that commands the
// program runs do not inherit it.
std::string startPassword(KeyEntry* entry)
{
    std::string password;
    const std::string name(kPasswordVariable);
    // The variable is read and removed even when the user-key entry supplies the password in the
    // end.
    if (char* value = std::getenv(name.c_str())) {
        password = value;
        // unsetenv leaves the bytes in the initial environment block, where
        // /proc/PID/environ shows them for the whole run: overwrite them.
        explicit_bzero(value, std::strlen(value));
        unsetenv(name.c_str());
    }
    // An entry with an empty password falls back on the environment. Otherwise the environment's
    // value is wiped before the entry's takes its place.
    if (entry != nullptr && !entry->password.empty()) {
        wipe(password);
        password = std::move(entry->password);
        entry->password.clear();
    }
    return password;
}

} // namespace

// The component type is the one thing read from start; all else in the outputs is replaced. After
// a failure they may be partly filled, so the caller has to test ok before using them.
void RtGetStartParams(ConnectParams& params, std::array<char, 18>& password, StartRecord& start,
                      std::int16_t& logonOptions, std::array<char, 40>& text, bool& ok)
{
    rtPutText(text, "");
    rtPutText(password, "");
    logonOptions = 0;
    const std::uint8_t componentType = start.componentType;
    params = ConnectParams{};
    start = StartRecord{};
    start.componentType = componentType;
    // Blank is the empty value of a text field, and a field that no option fills keeps it.
    for (std::span<char> field :
         {std::span<char>(params.userKey), std::span<char>(params.serverNode),
          std::span<char>(params.serverDb), std::span<char>(params.userName), std::span<char>(params.sqlMode),
          std::span<char>(start.codeFile), std::span<char>(start.owner), std::span<char>(start.program),
          std::span<char>(start.module), std::span<char>(start.parameterText)}) {
        rtPutText(field, "");
    }
    // Stays false up to the last statement, so each early return counts as a failure and has to
    // set the text first.
    ok = false;

    Options o;
    if (!parseOptions(o, text)) return;
    // Stands before the mode check so that --help works alone. RtFinish ends the process with the
    // exit code set just before it, so nothing below runs.
    if (o.help) {
        std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
        RtSetExitCode(0);
        RtFinish(1);
    }

    // Counts which options are present, not their content: "--file a --no-database" gives 2 and is
    // refused, while "--file=" gives 1 and fails below for its empty name.
    const int modes = (o.file ? 1 : 0) + (o.program ? 1 : 0) + (o.noDatabase ? 1 : 0);
    if (modes == 0) {
        fail(text, "give --file, --program or --no-database");
        return;
    }
    if (modes > 1) {
        fail(text, "--file, --program, --no-database: one");
        return;
    }
    if (o.noDatabase) {
        start.startMode = kStartNoDatabase;
    } else if (o.file) {
        start.startMode = o.batch ? kStartFileBatch : kStartFile;
        if (o.file->empty() || !putField(start.codeFile, *o.file)) {
            fail(text, "code file name: 1 to 64 characters");
            return;
        }
    } else {
        start.startMode = o.batch ? kStartProgramBatch : kStartProgram;
        if (!putField(start.program, *o.program)) {
            fail(text, "program name longer than 18 characters");
            return;
        }
    }
    // The owner follows the rule for user names, upper-cased unless quoted, while program and
    // module are copied as typed. Quotes are removed before the length is checked, so they do not
    // count towards the 18 characters.
    if (o.owner && !putField(start.owner, logonText(*o.owner))) {
        fail(text, "owner name longer than 18 characters");
        return;
    }
    if (o.module && !putField(start.module, *o.module)) {
        fail(text, "module name longer than 18 characters");
        return;
    }
    if (o.params && !putField(start.parameterText, *o.params)) {
        fail(text, "parameter text over 132 characters");
        return;
    }

    KeyEntry entry;
    if (o.key) {
        if (!putField(params.userKey, *o.key)) {
            fail(text, "user key longer than 20 characters");
            return;
        }
        if (!readUserKey(*o.key, entry, text)) return;
        // Done before the fields are filled, so that values from the file pass the same length
        // checks as options, and the user name the same treatment of case.
        if (!o.user) o.user = entry.user;
        if (!o.database) o.database = entry.database;
        if (!o.node) o.node = entry.node;
    }
    if (o.user && !putField(params.userName, logonText(*o.user))) {
        fail(text, "user name longer than 18 characters");
        return;
    }
    if (o.database && !putField(params.serverDb, *o.database)) {
        fail(text, "database name longer than 18 characters");
        return;
    }
    if (o.node && !putField(params.serverNode, *o.node)) {
        fail(text, "node name longer than 64 characters");
        return;
    }
    if (o.sqlMode) {
        const std::string mode = upper(*o.sqlMode);
        if (mode != "KORVAL" && mode != "ANSI" && mode != "DB2" && mode != "ORACLE" && mode != "ORACOMP") {
            fail(text, "SQL mode: KORVAL ANSI DB2 ORACLE ORACOMP");
            return;
        }
        rtPutText(params.sqlMode, mode);
    } else {
        rtPutText(params.sqlMode, "KORVAL");
    }
    if (o.isolation && !parseShort(*o.isolation, params.isolationLevel)) {
        fail(text, "--isolation needs a number");
        return;
    }
    if (o.timeout && !parseShort(*o.timeout, params.timeout)) {
        fail(text, "--timeout needs a number");
        return;
    }
    if (o.cacheLimit && !parseShort(*o.cacheLimit, params.cacheLimit)) {
        fail(text, "--cache-limit needs a number");
        return;
    }
    if (o.logon) logonOptions = static_cast<std::int16_t>(logonOptions | kLogonForceScreen);

    // Starts from a code file take the password too, which removes the variable from the
    // environment before the program runs. Only a start without a database leaves it alone.
    if (start.startMode != kStartNoDatabase) {
        std::string clear = startPassword(o.key ? &entry : nullptr);
        if (!clear.empty()) {
            // A core dump would hold the password: none while the process has it.
            prctl(PR_SET_DUMPABLE, 0);
            // Both the soft and the hard limit become 0; an unprivileged process cannot raise the
            // hard one again, and child processes inherit it.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            std::string taken = logonText(clear);
            wipe(clear);
            // The result is kept so that the second copy can be wiped before the failure is
            // handled. Quotes are gone by now and do not count towards the 18 characters.
            const bool fits = putField(password, taken);
            wipe(taken);
            if (!fits) {
                rtPutText(password, "");
                fail(text, "password longer than 18 characters");
                return;
            }
        }
    }
    // Still filled when a key was given for a start without a database, because startPassword is
    // not called then.
    wipe(entry.password);
    ok = true;
}

// Fills user, database and node from the entry of the key in params; the password is not handed
// out. If the entry cannot be read, params stays unchanged.
void RtGetUserKey(ConnectParams& params, std::array<char, 40>& text, bool& ok)
{
    rtPutText(text, "");
    KeyEntry entry;
    ok = readUserKey(std::string(rtTrimmed(params.userKey)), entry, text);
    wipe(entry.password);
    if (!ok) return;
    // The fields are filled in this order up to the first that does not fit, so after this failure
    // the earlier ones already hold values from the entry.
    if (!putField(params.userName, logonText(entry.user)) || !putField(params.serverDb, entry.database) ||
        !putField(params.serverNode, entry.node)) {
        ok = fail(text, "user-key entry has a name too long");
    }
}
