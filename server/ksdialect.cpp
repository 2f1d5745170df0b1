// The Korval SQL dialect: tokenizer and translation into SQLite plans.
#include "ksdialect.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cctype>
#include <cstdlib>
#include <set>

namespace ks {

namespace {

std::string Upper(std::string_view s)
{
    // Case is folded but blanks stay, unlike TrimName below. The cast to unsigned char is needed
    // because toupper is undefined for negative values, which bytes from 0x80 up may have as plain
    // char.
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

std::string RTrim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool IsIdentStart(unsigned char c)
{
    // Bytes from 0xC0 up count as letters without asking the locale. Digits are missing here and
    // are added by IsIdentChar, so a name can contain a digit but not begin with one.
    return std::isalpha(c) || c == '_' || c == '#' || c == '$' || c == '@' || c >= 0xC0;
}
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || std::isdigit(c); }

// The token of a one-character punctuation mark, null for any other byte.
const Tok* Punctuation(unsigned char c)
{
    // The table is static because the function returns a pointer into it, which has to stay valid
    // after the return.
    static constexpr std::array<std::pair<char, Tok>, 5> kMarks{
        {{',', Tok::Comma}, {'(', Tok::LParen}, {')', Tok::RParen}, {'.', Tok::Dot}, {';', Tok::Semi}}};
    for (const auto& mark : kMarks) {
        if (static_cast<unsigned char>(mark.first) == c) return &mark.second;
    }
    return nullptr;
}

} // namespace

std::string TrimName(std::string_view s)
{
    // For names written without quotes: upper case, with blanks cut at both ends. Callers skip it
    // for quoted names, whose case is kept. A text of blanks alone gives an empty name.
    std::string r = Upper(s);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    std::size_t b = 0;
    while (b < r.size() && r[b] == ' ') ++b;
    return r.substr(b);
}

const ColumnInfo* TableInfo::Find(std::string_view col) const
{
    // Both sides are folded, so a quoted name in another case finds its column too. The pointer
    // leads into columns and holds as long as that vector is not changed. Null means there is no
    // such column, and callers turn that into their own error.
    std::string c = Upper(col);
    for (const auto& ci : columns)
        if (Upper(ci.name) == c) return &ci;
    return nullptr;
}

std::vector<Token> Tokenize(std::string_view s, SqlError& err)
{
    // On success the list ends with an End token, on which the translator relies for its
    // look-ahead. On an error err is set and the list is empty, so a caller must test err before
    // it reads a token.
    std::vector<Token> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Positions count bytes from 1. They go into error replies and into bodyPos, from which
        // Translate later cuts a procedure body.
        const int pos = static_cast<int>(i) + 1;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0) {
            ++i;
            continue;
        }
        // The line end itself is left for the blank test of the next round. Two minus signs with a
        // blank between them stay two operators.
        if (c == '-' && i + 1 < n && s[i + 1] == '-') { // comment to the end of the line
            while (i < n && s[i] != '\n') ++i;
            continue;
        }
        Token t;
        t.pos = pos;
        if (c == '\'' || c == '"') {
            const char q = static_cast<char>(c);
            std::string v;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == q) {
                    // A doubled delimiter stands for one character of the text: 'A''B' gives A'B.
                    // The token holds the text without its outer quotes, and QuoteString or
                    // QuoteIdent doubles the delimiter again on the way out.
                    if (i + 1 < n && s[i + 1] == q) {
                        v += q;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                v += s[i++];
            }
            if (!closed) {
                // The position is that of the opening quote, as the end of the text would not help
                // to find the mistake. The tokens read so far are dropped.
                err = Err(kRcSyntax, pos, "Missing delimiter: " + std::string(1, q));
                return {};
            }
            if (q == '"') {
                // Trailing blanks of a quoted name carry no meaning and are cut, while a string
                // keeps them as part of its value.
                t.kind = Tok::QIdent;
                t.text = RTrim(v);
            } else {
                t.kind = Tok::String;
                t.text = v;
            }
        } else if (std::isdigit(c) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            std::size_t b = i;
            while (i < n && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
            // An exponent is taken only if a digit follows, directly or behind a sign. In 1E+5 the
            // step of two passes E and + and the loop takes the 5; in 1E5 it passes E and 5.
            // Without a digit the E is left to start the next token.
            if (i < n && (s[i] == 'e' || s[i] == 'E') && i + 1 < n &&
                (std::isdigit(static_cast<unsigned char>(s[i + 1])) ||
                 ((s[i + 1] == '+' || s[i + 1] == '-') && i + 2 < n &&
                  std::isdigit(static_cast<unsigned char>(s[i + 2]))))) {
                i += 2;
                while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
            }
            t.kind = Tok::Number;
            t.text = std::string(s.substr(b, i - b));
        } else if (IsIdentStart(c)) {
            std::size_t b = i;
            while (i < n && IsIdentChar(static_cast<unsigned char>(s[i]))) ++i;
            t.kind = Tok::Ident;
            // Unquoted words are stored in upper case, so Kw can compare them with upper-case
            // keywords directly.
            t.text = Upper(s.substr(b, i - b));
        } else if (c == ':' && i + 1 < n && IsIdentStart(static_cast<unsigned char>(s[i + 1]))) {
            // The colon is skipped and does not belong to the name: :pw gives the text PW. A ?
            // gives a Param token with an empty text.
            std::size_t b = ++i;
            while (i < n && IsIdentChar(static_cast<unsigned char>(s[i]))) ++i;
            t.kind = Tok::Param;
            t.text = Upper(s.substr(b, i - b));
        } else if (c == '?') {
            t.kind = Tok::Param;
            ++i;
        } else if (const Tok* punct = Punctuation(c)) {
            t.kind = *punct;
            ++i;
        } else {
            // Pairs are tried before single characters, otherwise <= would fall apart into < and
            // =. The three other spellings of "not equal" are stored as <>, so later code has one
            // form to compare. Near the end substr returns a single character, which matches no
            // pair.
            static constexpr std::array<std::string_view, 8> two = {
                "<=", ">=", "<>", "!=", "||", "^=", "~=", "=="};
            t.kind = Tok::Op;
            bool found = false;
            for (auto op : two) {
                if (s.substr(i, 2) == op) {
                    t.text = op == "!=" || op == "^=" || op == "~=" ? "<>" : std::string(op);
                    i += 2;
                    found = true;
                    break;
                }
            }
            if (!found) {
                // A character that is neither a known pair nor a single operator ends the
                // translation, for example a lone | or !.
                if (std::string_view("=<>+-*/%").find(static_cast<char>(c)) == std::string_view::npos) {
                    err = Err(kRcSyntax, pos, "Invalid character");
                    return {};
                }
                t.text = std::string(1, static_cast<char>(c));
                ++i;
            }
        }
        out.push_back(std::move(t));
    }
    // The End token stands one position behind the text, so an error about something missing at
    // the end points there.
    Token end;
    end.kind = Tok::End;
    end.pos = static_cast<int>(n) + 1;
    out.push_back(end);
    return out;
}

bool IsFunctionName(std::string_view n)
{
    // Select uses this to tell a function call from the name of a result table: SUM (A) FROM T is
    // a call, RES (A) FROM T names a result. That is why words such as NOT, EXISTS and CASE are
    // listed, which may also stand before a parenthesis. A function missing here would be read as
    // a result name. The names are in upper case, and so must the argument be.
    static const std::set<std::string, std::less<>> names = {
        "ABS",       "AVG",   "CHR",   "COALESCE",  "COUNT",   "DATE",    "DAYOFWEEK", "DAYS",  "DECODE",
        "FLOAT",     "FIXED", "HEX",   "IFNULL",    "INDEX",   "INITCAP", "LENGTH",    "LFILL", "LOWER",
        "LPAD",      "LTRIM", "MAX",   "MIN",       "MOD",     "NUM",     "NULLIF",    "RFILL", "ROUND",
        "RPAD",      "RTRIM", "SIGN",  "SOUNDEX",   "SQRT",    "SUBSTR",  "SUBSTRING", "SUM",   "TIME",
        "TIMESTAMP", "TRIM",  "TRUNC", "UPPER",     "VALUE",   "STDDEV",  "VARIANCE",  "CAST",  "EXISTS",
        "NOT",       "IN",    "CASE",  "TRANSLATE", "REPLACE",
    };
    return names.count(n) != 0;
}

namespace {

// A quoted name does not match, so "FROM" in double quotes can serve as a column name.
bool Kw(const Token& t, std::string_view w) { return t.kind == Tok::Ident && t.text == w; }
bool IsName(const Token& t) { return t.kind == Tok::Ident || t.kind == Tok::QIdent; }

std::string QuoteIdent(std::string_view s)
{
    // An inner double quote is doubled, so a name such as A"B becomes "A""B" and cannot end the
    // identifier early. Names put into the SQL through this function keep their exact spelling.
    std::string r = "\"";
    for (char c : s) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

std::string QuoteString(std::string_view s)
{
    std::string r = "'";
    for (char c : s) {
        if (c == '\'') r += '\'';
        r += c;
    }
    return r + "'";
}

// Words that end a FROM list.
bool EndsFrom(const Token& t)
{
    // The same words decide that the word behind a table is not an alias. In FROM T KEY A = 1 the
    // KEY has to start a clause, and a clause word missing from this set would be swallowed as an
    // alias by TableRef.
    static const std::set<std::string, std::less<>> w = {"WHERE",  "GROUP",     "ORDER",  "HAVING", "UNION",
                                                         "EXCEPT", "INTERSECT", "KEY",    "WITH",   "FOR",
                                                         "LIMIT",  "SET",       "VALUES", "INTO",   "MINUS"};
    return t.kind == Tok::RParen || t.kind == Tok::End || t.kind == Tok::Semi ||
           (t.kind == Tok::Ident && w.count(t.text) != 0);
}

bool IsJoinWord(const Token& t)
{
    // TableRef asks this too: in T1 LEFT JOIN T2 the word LEFT must not become the alias of T1.
    return Kw(t, "JOIN") || Kw(t, "LEFT") || Kw(t, "RIGHT") || Kw(t, "INNER") || Kw(t, "OUTER") ||
           Kw(t, "CROSS") || Kw(t, "NATURAL") || Kw(t, "FULL") || Kw(t, "ON") || Kw(t, "USING");
}

// Translates one statement in one pass over the tokens. The cursor i_ moves through t_, the SQLite
// text grows in out_, and everything else the server needs goes into plan_. Run picks the method
// by the first words, and the method copies out_ to plan_.sql at its end. An object serves a
// single statement, since out_, refs_ and the KEY flags are not set back.
class Translator {
public:
    Translator(std::vector<Token> toks, const DialectEnv& env, SqlError& err)
        : t_(std::move(toks))
        , env_(env)
        , err_(err)
    {
    }

    Plan Run();

private:
    // Cur does not check its index, so code that moves i_ forward must not go beyond the End
    // token. At is for looking ahead and answers with the last token, End, for any index past the
    // list.
    const Token& Cur() const { return t_[i_]; }
    const Token& At(std::size_t k) const { return t_[std::min(k, t_.size() - 1)]; }
    bool Failed() const { return err_.rc != 0; }
    void Fail(int16_t rc, int pos, std::string text)
    {
        // The first error stays, so later ones that merely follow from it cannot hide the cause.
        // Methods go on after a failure in places, and callers therefore test Failed before they
        // use a result.
        if (!Failed()) err_ = Err(rc, pos, std::move(text));
    }
    bool Accept(std::string_view w)
    {
        // Moves past the word only on a match. Called without using its result, it skips an
        // optional word, such as INTO in INSERT.
        if (Kw(Cur(), w)) {
            ++i_;
            return true;
        }
        return false;
    }
    bool Expect(std::string_view w)
    {
        if (Accept(w)) return true;
        Fail(kRcMissingKeyword, Cur().pos, "Missing keyword: " + std::string(w));
        return false;
    }
    // A semicolon ends the statement just as the end of the text does, and the tokens behind it
    // are not translated.
    bool AtEnd() const { return Cur().kind == Tok::End || Cur().kind == Tok::Semi; }
    void Out(std::string_view s)
    {
        // Puts one blank between pieces except where it would look or read wrong: COUNT, (, * and
        // ) join to COUNT(*). Behind a closing double quote a blank does go before the
        // parenthesis, which separates a quoted table name from its column list.
        if (!out_.empty() && !s.empty()) {
            const char last = out_.back();
            const bool word = std::isalnum(static_cast<unsigned char>(last)) || last == '_' || last == '"';
            const bool glue = last == ' ' || last == '(' || last == '.' || s == ")" || s == "," || s == "." ||
                              (s == "(" && word && last != '"');
            if (!glue) out_ += ' ';
        }
        out_ += s;
    }
    void OutNoSpace(std::string_view s) { out_ += s; }

    // Statements.
    void Select();
    void Insert();
    void Update();
    void Delete();
    void Create();
    void AlterPassword();
    void CreateDbproc();
    void DbprocCall();
    void Drop();
    void Fetch(bool mass);
    void Show();
    void FRead();
    bool ColumnKey();
    bool NewObjectName(const char* what, std::string& owner, std::string& name);
    void OpenColumn();
    void ReadColumn();
    void WriteColumn();
    void Connect();
    void SetStmt();
    void GrantStmt(bool grant);

    // Pieces.
    const TableInfo* TableRef(bool alias, bool forWrite, std::string* bareName = nullptr);
    void EmitUntil(const std::function<bool(const Token&)>& stop, int depth0 = 0);
    void EmitToken(std::size_t k);
    void EmitParam(const Token& t, std::size_t k);
    void KeyClause(std::string_view cmp);
    void SkipLockClause();
    ColType InferParam(std::size_t k) const;
    std::optional<ColType> ColumnTypeAt(std::size_t end) const; // column ref ending at token end
    const ColumnInfo* FindColumn(std::string_view qual, std::string_view col) const;
    std::optional<ColType> ParseType(std::string* collate);
    void AddOutput(const Token& t, ColType type);
    int AddInput(const Token& t, ColType type);

    std::vector<Token> t_;
    std::size_t i_ = 0;
    // Both are references, so the caller's environment and error object must outlive the
    // translation.
    const DialectEnv& env_;
    SqlError& err_;
    Plan plan_;
    std::string out_;
    struct Ref {
        const TableInfo* info;
        std::string alias;
    };
    // The tables named so far, in order. FindColumn searches them to give parameters the type of a
    // column, and Select takes the first one for its ordering.
    std::vector<Ref> refs_;
    // A method sets this just around the TableRef of its target and then puts Select back, so that
    // tables in subqueries and conditions are recorded as read and not as written.
    Right use_ = Right::Select;                                // what TableRef records for the table it reads
    bool keyOpen_ = false;                                     // a KEY clause turned into WHERE
    bool keyMode_ = false;                                     // inside the KEY list: commas are ANDs
    // Filled by a look ahead before the parameter is emitted, where the position in a value list
    // decides the type. The index is the parameter's place in t_, and these entries win over the
    // guess from the neighbouring tokens.
    std::vector<std::pair<std::size_t, ColType>> forcedTypes_; // param token -> type
};

const ColumnInfo* Translator::FindColumn(std::string_view qual, std::string_view col) const
{
    for (const auto& r : refs_) {
        // A qualifier may be the alias or the table's own name, in any case. Without a qualifier
        // the first table in refs_ that has the column is taken, which serves to find a type and
        // does not test for ambiguity.
        if (!qual.empty() && Upper(qual) != Upper(r.alias) && Upper(qual) != Upper(r.info->name)) continue;
        if (const auto* c = r.info->Find(col)) return c;
    }
    return nullptr;
}

std::optional<ColType> Translator::ColumnTypeAt(std::size_t end) const
{
    if (end >= t_.size() || !IsName(t_[end])) return std::nullopt;
    std::string col = t_[end].text;
    std::string qual;
    // Only the part directly before the column is looked at, so in OWNER.T.C the qualifier is T. A
    // column without a known type gives no answer, and the caller goes on with its next rule.
    if (end >= 2 && t_[end - 1].kind == Tok::Dot && IsName(t_[end - 2])) qual = t_[end - 2].text;
    const ColumnInfo* c = FindColumn(qual, col);
    if (!c || !c->typed) return std::nullopt;
    return c->type;
}

ColType Translator::InferParam(std::size_t k) const
{
    // Rules in order: a type fixed in advance, a column to the left of a comparison, a column to
    // the right of one, and CHAR(254) if none applies. Working on the tokens and not on out_, it
    // needs the FROM tables in refs_ beforehand.
    for (const auto& [tok, type] : forcedTypes_)
        if (tok == k) return type;
    auto isCmp = [](const Token& t) {
        return (t.kind == Tok::Op && (t.text == "=" || t.text == "<" || t.text == ">" || t.text == "<=" ||
                                      t.text == ">=" || t.text == "<>")) ||
               Kw(t, "LIKE") || Kw(t, "BETWEEN") || Kw(t, "IN");
    };
    // Backwards: col op ?, col BETWEEN x AND ?, col IN (x, ?).
    std::size_t j = k;
    while (j > 0) {
        const Token& p = t_[j - 1];
        if (p.kind == Tok::Comma || p.kind == Tok::LParen || p.kind == Tok::Param || p.kind == Tok::String ||
            p.kind == Tok::Number) {
            --j;
            // For A IN (1, ?) the walk passes the comma, the 1 and the parenthesis and stops with
            // j right behind IN. The comparison test below then finds IN at j - 1 and the column A
            // at j - 2.
            if (p.kind == Tok::LParen && j > 0 && Kw(t_[j - 1], "IN")) break;
            if (p.kind == Tok::LParen || p.kind == Tok::Comma) {
                // only inside an IN list
                std::size_t m = j;
                bool inList = false;
                while (m > 0) {
                    const Token& q = t_[m - 1];
                    if (q.kind == Tok::LParen) {
                        inList = m >= 2 && Kw(t_[m - 2], "IN");
                        break;
                    }
                    if (q.kind != Tok::Comma && q.kind != Tok::Param && q.kind != Tok::String &&
                        q.kind != Tok::Number)
                        break;
                    --m;
                }
                if (!inList) {
                    // A comma or parenthesis outside an IN list belongs to something else, such as
                    // the arguments of a function, so the backward search gives up. Index 0 makes
                    // the test below fail.
                    j = 0;
                    break;
                }
            }
            continue;
        }
        // In A BETWEEN 1 AND ? the AND is index 3 and BETWEEN index 1. Stepping back by two lands
        // right behind BETWEEN, whose left neighbour is the column.
        if (Kw(p, "AND") && j >= 3 && Kw(t_[j - 3], "BETWEEN")) {
            j -= 2;
            continue;
        }
        break;
    }
    if (j > 0 && isCmp(t_[j - 1])) {
        // With j at 1 the subtraction wraps around, but colEnd is used only behind the tests for j
        // >= 2. For A NOT IN (?) it first points at NOT and is moved one further back to A.
        std::size_t colEnd = j - 2;
        if (j >= 2 && Kw(t_[colEnd], "NOT") && colEnd > 0) --colEnd;
        if (j >= 2)
            if (auto ty = ColumnTypeAt(colEnd)) return *ty;
    }
    // Forwards: ? op col.
    if (k + 2 < t_.size() && isCmp(t_[k + 1])) {
        // e is moved to the last part of a qualified name: in ? = T.A it goes from T to A, since
        // ColumnTypeAt expects the index of the column itself.
        std::size_t e = k + 2;
        while (e + 2 < t_.size() && t_[e + 1].kind == Tok::Dot && IsName(t_[e + 2])) e += 2;
        if (auto ty = ColumnTypeAt(e)) return *ty;
    }
    return CharType(254);
}

void Translator::AddOutput(const Token& t, ColType type)
{
    // An output gets no sqlIndex, because it is not part of the SQLite text. It still takes a
    // place in plan_.params, which keeps the order of the statement.
    Param p;
    p.name = t.text;
    p.io = 1;
    p.type = type;
    p.textPos = t.pos;
    plan_.params.push_back(p);
}

int Translator::AddInput(const Token& t, ColType type)
{
    Param p;
    p.name = t.text;
    p.io = 0;
    p.type = type;
    p.textPos = t.pos;
    // The number is the place in plan_.params, outputs included. In SELECT A INTO :X FROM T WHERE
    // K = :Y the output X takes place 1, so Y is written as ?2. SQLite accepts such gaps in
    // numbered parameters.
    p.sqlIndex = static_cast<int>(plan_.params.size()) + 1;
    plan_.params.push_back(p);
    return p.sqlIndex;
}

void Translator::EmitParam(const Token& t, std::size_t k)
{
    // Each occurrence becomes an entry of its own, even if the same name was used before, so each
    // can have the type its own place asks for.
    int idx = AddInput(t, InferParam(k));
    Out("?" + std::to_string(idx));
}

void Translator::EmitToken(std::size_t k)
{
    // Writes the token at k and leaves the cursor alone, so callers advance i_ themselves. Some
    // tokens write nothing: a dropped owner, the dot behind it, a semicolon and the end.
    const Token& t = t_[k];
    switch (t.kind) {
    case Tok::Ident: {
        const bool call = At(k + 1).kind == Tok::LParen;
        const bool qualified = k > 0 && t_[k - 1].kind == Tok::Dot;
        // These words stand for a value only when they are alone. Followed by a parenthesis they
        // are function calls, and next to a dot they are names: T.DATE stays a column while a bare
        // DATE becomes ks_date().
        if (!call && !qualified && At(k + 1).kind != Tok::Dot) {
            if (t.text == "USER" || t.text == "USERGROUP") return Out("ks_user()");
            if (t.text == "DATE") return Out("ks_date()");
            if (t.text == "TIME") return Out("ks_time()");
            if (t.text == "TIMESTAMP") return Out("ks_timestamp()");
            if (t.text == "NULL" || t.text == "TRUE" || t.text == "FALSE") return Out(t.text);
        }
        // Functions whose name differs in SQLite, or that the ks_ functions provide, are renamed
        // here. Other names pass unchanged.
        if (call && !qualified) {
            if (t.text == "VALUE") return Out("COALESCE");
            if (t.text == "NUM") return Out("ks_num");
            if (t.text == "CHR") return Out("ks_chr");
            if (t.text == "SUBSTR") return Out("substr");
            if (t.text == "INDEX") return Out("instr");
        }
        // owner.table.column: the table is reachable by its bare name.
        if (At(k + 1).kind == Tok::Dot && IsName(At(k + 2)) && At(k + 3).kind == Tok::Dot &&
            IsName(At(k + 4)) && !qualified) {
            // In OWN.T.C the token OWN is followed by two dots with names, so it is dropped, as is
            // its dot, and T.C remains. The test for a dot in front keeps T from being dropped as
            // well.
            return; // the owner part is dropped; the dot after it too (below)
        }
        return Out(t.text);
    }
    case Tok::QIdent:
        if (At(k + 1).kind == Tok::Dot && IsName(At(k + 2)) && At(k + 3).kind == Tok::Dot &&
            IsName(At(k + 4)) && !(k > 0 && t_[k - 1].kind == Tok::Dot))
            return;
        return Out(QuoteIdent(t.text));
    case Tok::String: return Out(QuoteString(t.text));
    case Tok::Number: return Out(t.text);
    case Tok::Param: return EmitParam(t, k);
    case Tok::Op: return Out(t.text);
    case Tok::Comma:
        // Inside a KEY list a comma separates conditions that must all hold: KEY A = 1, B = 2
        // becomes A = 1 AND B = 2.
        if (keyMode_) return Out("AND");
        return Out(",");
    case Tok::LParen: return Out("(");
    case Tok::RParen: return Out(")");
    case Tok::Dot: {
        // the dot behind a dropped owner is dropped with it
        if (k >= 1 && IsName(t_[k - 1]) && IsName(At(k + 1)) && At(k + 2).kind == Tok::Dot &&
            IsName(At(k + 3)) && !(k >= 2 && t_[k - 2].kind == Tok::Dot))
            return;
        OutNoSpace(".");
        return;
    }
    case Tok::Semi:
    case Tok::End: return;
    }
}

void Translator::SkipLockClause()
{
    // WITH LOCK ... and FOR UPDATE ... have no effect here; a comma left in
    // front of them is dropped.
    while (!out_.empty() && (out_.back() == ' ' || out_.back() == ',')) out_.pop_back();
    int depth = 0;
    while (!AtEnd()) {
        // The one part of the clause that matters for the plan. The level has to be the number
        // token 0; other levels are skipped with the rest.
        if (Kw(Cur(), "ISOLATION") && Kw(At(i_ + 1), "LEVEL") && At(i_ + 2).kind == Tok::Number &&
            At(i_ + 2).text == "0") {
            plan_.lockFree = true;
        }
        if (Cur().kind == Tok::LParen) ++depth;
        if (Cur().kind == Tok::RParen) {
            // A closing parenthesis at depth 0 was opened before the clause and belongs to the
            // caller. Otherwise the skipping runs to the end of the statement.
            if (depth == 0) break;
            --depth;
        }
        ++i_;
    }
}

const TableInfo* Translator::TableRef(bool alias, bool forWrite, std::string* bareName)
{
    // Reads [owner.]name and an alias where one is allowed, writes the SQLite name to out_,
    // records the use with the right in use_ and adds the table to refs_. With forWrite set, named
    // results are not searched and the row filter is not applied. On a failure it returns null, so
    // callers test Failed before they use the pointer.
    if (!IsName(Cur())) {
        Fail(kRcSyntax, Cur().pos, "Missing table name");
        return nullptr;
    }
    const int pos = Cur().pos;
    std::string owner;
    std::string name = Cur().text;
    ++i_;
    if (Cur().kind == Tok::Dot && IsName(At(i_ + 1))) {
        owner = name;
        name = At(i_ + 1).text;
        i_ += 2;
    }
    const TableInfo* ti = nullptr;
    if (owner.empty()) {
        // Without an owner the user's own table comes first, then the catalog's, then SYSDBA's, so
        // a user's table hides others of the same name. A named result is tried last.
        for (const auto& o : {env_.user, env_.catalogOwner, std::string("SYSDBA")}) {
            if ((ti = env_.findTable(o, name))) break;
        }
        if (!ti && !forWrite && env_.findResult) ti = env_.findResult(name);
    } else {
        ti = env_.findTable(owner, name);
    }
    if (!ti) {
        Fail(kRcUnknownTable, pos, "Unknown table name: " + (owner.empty() ? name : owner + "." + name));
        return nullptr;
    }
    if (bareName) *bareName = name;
    // A named result is left out of the recorded uses. The position is kept so that a later
    // refusal can point at the table name.
    if (!ti->isResult) plan_.uses.push_back({ti->owner, ti->name, use_, pos, ti});
    std::string as = name;
    if (alias) {
        // Behind AS any name is an alias. Without AS an unquoted word counts as one only if it
        // starts neither a clause nor a join, while a quoted name is taken as it is. With no alias
        // written, the bare table name is used.
        if (Accept("AS")) {
            if (IsName(Cur())) as = t_[i_++].text;
        } else if (Cur().kind == Tok::Ident && !EndsFrom(Cur()) && !IsJoinWord(Cur())) {
            as = t_[i_++].text;
        } else if (Cur().kind == Tok::QIdent) {
            as = t_[i_++].text;
        }
    }
    refs_.push_back({ti, as});
    // The filter is placed in a subquery under the alias ks_r, so the conditions of the statement
    // cannot mix with it. The alias written behind it lets the rest of the statement refer to it
    // like a plain table.
    if (!forWrite && !ti->readFilter.empty())
        Out("(SELECT * FROM " + ti->sqlName + " AS ks_r WHERE " + ti->readFilter + ")"); // own rows only
    else
        Out(ti->sqlName);
    // Written even if the statement gave no alias, because sqlName need not be the bare name and a
    // reference such as T.C must still be resolved.
    if (alias) Out("AS " + QuoteIdent(as));
    return ti;
}

// Emits tokens until `stop` says so at depth 0, keeping track of FROM lists
// (whose names are table references) and of the KEY and lock clauses.
void Translator::EmitUntil(const std::function<bool(const Token&)>& stop, int)
{
    // One entry for each open parenthesis, with the statement itself at the bottom. A comma means
    // a new table inside a FROM list and plain text elsewhere, so each subquery needs flags of its
    // own.
    struct Level {
        bool inFrom = false;
        bool expectTable = false;
    };
    std::vector<Level> levels(1);
    while (!Failed() && !AtEnd()) {
        const Token& t = Cur();
        // The reference is lost when levels grows or shrinks, so each branch that pushes continues
        // at once, and the one that pops asks levels.back() again.
        Level& lv = levels.back();
        // Tested before the token is handled and outside all parentheses opened here, so commas
        // within a function call do not stop a value. The stopping token stays at the cursor for
        // the caller.
        if (levels.size() == 1 && stop && stop(t)) return;
        if (lv.expectTable) {
            lv.expectTable = false;
            // A parenthesis in place of a table opens a subquery, whose new level starts outside
            // any FROM list. The flag was cleared just before, so the outer level does not expect
            // a table again when it resumes.
            if (t.kind == Tok::LParen) {
                Out("(");
                ++i_;
                levels.push_back({});
                continue;
            }
            TableRef(true, false);
            continue;
        }
        if (Kw(t, "FROM")) {
            Out("FROM");
            ++i_;
            lv.inFrom = true;
            lv.expectTable = true;
            continue;
        }
        if (lv.inFrom) {
            // Only a comma or JOIN at the level of the list itself calls for another table. Inside
            // parentheses these tokens belong to the inner level.
            if (t.kind == Tok::Comma) {
                Out(",");
                ++i_;
                lv.expectTable = true;
                continue;
            }
            if (Kw(t, "JOIN")) {
                Out("JOIN");
                ++i_;
                lv.expectTable = true;
                continue;
            }
            // The word that ends the list is not consumed here and falls through to the tests
            // below, where WHERE, KEY or a lock clause gets its own treatment.
            if (EndsFrom(t)) lv.inFrom = false;
        }
        if (levels.size() == 1 && Kw(t, "KEY")) {
            // FROM T KEY A = 1, B = 2 WHERE C = 3 becomes WHERE A = 1 AND B = 2 AND C = 3. The
            // first of the two clauses writes WHERE and sets keyOpen_, and the second then writes
            // AND.
            Out(keyOpen_ ? "AND" : "WHERE");
            keyOpen_ = true;
            keyMode_ = true;
            ++i_;
            continue;
        }
        if (Kw(t, "WHERE")) {
            keyMode_ = false;
            Out(keyOpen_ && levels.size() == 1 ? "AND" : "WHERE");
            if (levels.size() == 1) keyOpen_ = true;
            ++i_;
            continue;
        }
        if (levels.size() == 1 && ((Kw(t, "WITH") && Kw(At(i_ + 1), "LOCK")) ||
                                   (Kw(t, "FOR") && (Kw(At(i_ + 1), "UPDATE") || Kw(At(i_ + 1), "REUSE"))))) {
            SkipLockClause();
            continue;
        }
        // From here commas separate columns again and must not turn into AND.
        if (levels.size() == 1 && (Kw(t, "ORDER") || Kw(t, "GROUP") || Kw(t, "UNION"))) keyMode_ = false;
        if (t.kind == Tok::LParen) {
            levels.push_back({});
            Out("(");
            ++i_;
            continue;
        }
        if (t.kind == Tok::RParen) {
            if (levels.size() == 1) {
                // A closing parenthesis with no partner in this call belongs to a caller that
                // passed a stop function, such as a value list. Without one it is an error of the
                // statement.
                if (stop) return;
                Fail(kRcSyntax, t.pos, "Missing left parenthesis");
                return;
            }
            levels.pop_back();
            Out(")");
            ++i_;
            // an alias may follow a subquery in a FROM list
            if (levels.back().inFrom && Cur().kind == Tok::Ident && !EndsFrom(Cur()) && !IsJoinWord(Cur()) &&
                Cur().kind != Tok::Comma) {
                if (Kw(Cur(), "AS")) ++i_;
                if (IsName(Cur())) Out(QuoteIdent(t_[i_++].text));
            }
            continue;
        }
        EmitToken(i_);
        ++i_;
    }
}

// --- SELECT ------------------------------------------------------------------------

void Translator::Select()
{
    // The parts are handled in the order of the text: the row word, an optional result name, the
    // select list, INTO, the FROM tables, the rest. The FROM tables are read twice, since the
    // types of parameters in the list depend on them.
    plan_.kind = StmtKind::Query;
    ++i_; // SELECT
    std::string head = "SELECT";
    if (Accept("DISTINCT"))
        head += " DISTINCT";
    else
        Accept("ALL");
    enum class One { None, Direct, First, Last, Next, Prev } one = One::None;
    if (Accept("DIRECT"))
        one = One::Direct;
    else if (Accept("FIRST"))
        one = One::First;
    else if (Accept("LAST"))
        one = One::Last;
    else if (Accept("NEXT"))
        one = One::Next;
    else if (Accept("PREV"))
        one = One::Prev;
    // Each of these words asks for one row. DIRECT relies on the KEY to find it, while the others
    // get an ordering further down.
    plan_.singleRow = one != One::None;

    // Named result table: SELECT name (list) FROM ..., also SELECT (list) FROM.
    auto matching = [&](std::size_t open) {
        // Returns the index of the partner of the parenthesis at open, or 0 if it is missing. 0 is
        // free for this purpose, as that token is the SELECT itself.
        int d = 0;
        for (std::size_t k = open; k < t_.size(); ++k) {
            if (t_[k].kind == Tok::LParen) ++d;
            if (t_[k].kind == Tok::RParen && --d == 0) return k;
        }
        return std::size_t{0};
    };
    std::size_t listEnd = 0; // index of the closing parenthesis of a parenthesized list
    if (IsName(Cur()) && At(i_ + 1).kind == Tok::LParen &&
        (Cur().kind == Tok::QIdent || !IsFunctionName(Cur().text))) {
        std::size_t close = matching(i_ + 1);
        // Only a list followed directly by FROM or INTO is a named one. RES (A, B) FROM T names
        // the result RES, and the step of two passes the name and the parenthesis. In any other
        // case nothing is consumed.
        if (close && (Kw(At(close + 1), "FROM") || Kw(At(close + 1), "INTO"))) {
            plan_.resultName = Cur().text;
            plan_.named = true;
            i_ += 2;
            listEnd = close;
        }
    } else if (Cur().kind == Tok::LParen) {
        std::size_t close = matching(i_);
        // In (A + B) * 2 FROM T the closing parenthesis is not followed by FROM, so it belongs to
        // an expression and stays in the list.
        if (close && (Kw(At(close + 1), "FROM") || Kw(At(close + 1), "INTO"))) {
            ++i_;
            listEnd = close;
        }
    }
    // Pass 1: the FROM tables, so that parameters in the select list can be typed.
    {
        // The scan runs ahead and is then undone: cursor, output text and parameters go back to
        // the saved values. The tables it added to refs_ remain, and InferParam finds the columns
        // there while the select list is emitted.
        std::size_t save = i_;
        std::string saveOut = out_;
        auto saveParams = plan_.params;
        int d = 0;
        while (!AtEnd()) {
            if (Cur().kind == Tok::LParen) ++d;
            if (Cur().kind == Tok::RParen) --d;
            if (Kw(Cur(), "FROM")) {
                ++i_;
                while (!Failed() && !AtEnd() && !EndsFrom(Cur())) {
                    if (IsName(Cur()) && (i_ == 0 || t_[i_ - 1].kind == Tok::Comma ||
                                          Kw(t_[i_ - 1], "FROM") || Kw(t_[i_ - 1], "JOIN"))) {
                        TableRef(true, false);
                        continue;
                    }
                    if (Cur().kind == Tok::LParen) break;
                    ++i_;
                }
                if (Failed()) return;
                if (d == 0) break;
                continue;
            }
            ++i_;
        }
        i_ = save;
        out_ = saveOut;
        plan_.params = saveParams;
    }
    const std::size_t listStart = i_;
    Out(head);
    // Select list up to INTO or FROM (or the closing parenthesis of a named list).
    EmitUntil(
        [&](const Token& t) { return Kw(t, "INTO") || Kw(t, "FROM") || (listEnd && &t == &t_[listEnd]); });
    if (Failed()) return;
    if (listEnd) {
        // Stopping before the closing parenthesis means that INTO or FROM appeared within the
        // parenthesized list.
        if (i_ != listEnd) {
            Fail(kRcSyntax, Cur().pos, "Missing right parenthesis");
            return;
        }
        ++i_;
    }
    // Nothing was added behind the head, so the list was empty. SQLite would report this too, but
    // without a position in the user's text.
    if (out_ == head || out_ == head + " ") {
        Fail(kRcSyntax, At(listStart).pos, "Missing select list");
        return;
    }
    // The result types are read from SQLite; outputs are typed by the caller.
    if (Accept("INTO")) {
        plan_.hasInto = true;
        // INTO has room for one row, so the statement gets LIMIT 1 even without a row word.
        plan_.singleRow = true;
        while (Cur().kind == Tok::Param) {
            AddOutput(Cur(), CharType(254));
            ++i_;
            if (Cur().kind != Tok::Comma) break;
            ++i_;
        }
        if (!Kw(Cur(), "FROM")) {
            Fail(kRcMissingKeyword, Cur().pos, "Missing keyword: FROM");
            return;
        }
    }
    if (!Kw(Cur(), "FROM")) {
        Fail(kRcMissingKeyword, Cur().pos, "Missing keyword: FROM");
        return;
    }
    // The second reading adds the tables again. Starting from an empty list makes refs_.front()
    // the first table of the final FROM list, which the ordering below uses.
    refs_.clear();
    if (one == One::Next || one == One::Prev) {
        // KEY k = v becomes a comparison with the key as a row value.
        EmitUntil([](const Token& t) { return Kw(t, "KEY"); });
        if (Failed()) return;
        if (Accept("KEY")) {
            std::string cols;
            std::string vals;
            // EmitToken writes to out_, so out_ serves as a scratch buffer for each column and
            // value and is put back after the loop.
            std::string save = out_;
            while (!Failed() && IsName(Cur())) {
                out_.clear();
                EmitToken(i_++);
                while (Cur().kind == Tok::Dot) {
                    EmitToken(i_++);
                    EmitToken(i_++);
                }
                cols += (cols.empty() ? "" : ", ") + out_;
                if (!(Cur().kind == Tok::Op && Cur().text == "=")) {
                    Fail(kRcSyntax, Cur().pos, "Missing =");
                    return;
                }
                ++i_;
                out_.clear();
                EmitToken(i_++);
                vals += (vals.empty() ? "" : ", ") + out_;
                if (Cur().kind != Tok::Comma) break;
                ++i_;
            }
            out_ = save;
            // SELECT NEXT * FROM T KEY A = 1, B = 2 gets WHERE (A, B) > (1, 2). SQLite compares
            // row values from left to right, so a row with 1 and 3 qualifies, and so does any row
            // whose A is 2. PREV uses < in the same way.
            Out("WHERE (" + cols + ") " + (one == One::Next ? ">" : "<") + " (" + vals + ")");
            // A WHERE that follows is then written as AND, as after an ordinary KEY clause.
            keyOpen_ = true;
        }
    }
    EmitUntil(nullptr);
    if (Failed()) return;
    if (!AtEnd()) {
        Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
        return;
    }
    if (plan_.singleRow) {
        const TableInfo* ti = refs_.empty() ? nullptr : refs_.front().info;
        const bool hasOrder = out_.find(" ORDER BY ") != std::string::npos;
        // An ORDER BY of the statement takes precedence. DIRECT and a plain INTO get no ordering
        // either, just the limit.
        if (one != One::None && one != One::Direct && ti && !hasOrder) {
            std::vector<std::pair<int, std::string>> keys;
            for (const auto& c : ti->columns)
                if (c.keyOrder > 0)
                    keys.emplace_back(c.keyOrder, QuoteIdent(refs_.front().alias) + "." + QuoteIdent(c.name));
            // The pairs sort by the key position first, which restores the order of the primary
            // key whatever the order of the columns. A table without key columns is ordered by
            // rowid.
            std::sort(keys.begin(), keys.end());
            if (keys.empty()) keys.emplace_back(1, QuoteIdent(refs_.front().alias) + ".rowid");
            // PREV wants the nearest smaller key, so it reads downwards like LAST. With the key A,
            // B the result is A DESC, B DESC and the first row.
            const bool desc = one == One::Last || one == One::Prev;
            std::string order;
            for (const auto& k : keys)
                order += (order.empty() ? "" : ", ") + k.second + (desc ? " DESC" : "");
            Out("ORDER BY " + order);
        }
        // The limit can simply be appended, because a lock clause at the end has already been
        // skipped and is not in out_.
        Out("LIMIT 1");
    }
    plan_.sql = out_;
}

// --- INSERT / UPDATE / DELETE ---------------------------------------------------------

void Translator::Insert()
{
    // Accepts SET with pairs, a VALUES list, and a query in place of the values. In the first two
    // a parameter that stands alone as a value gets the type of its column through forcedTypes_,
    // which has to be filled before EmitUntil emits it.
    plan_.kind = StmtKind::Dml;
    ++i_;
    Accept("INTO");
    Out("INSERT INTO");
    use_ = Right::Insert;
    const TableInfo* ti = TableRef(false, true);
    use_ = Right::Select;
    if (Failed()) return;
    std::vector<const ColumnInfo*> cols;
    auto columnList = [&]() {
        if (Cur().kind != Tok::LParen) return;
        ++i_;
        Out("(");
        while (!Failed() && IsName(Cur())) {
            // The name is checked here, so the error carries its position in the user's text. The
            // SQL gets the name as the table spells it.
            const ColumnInfo* c = ti->Find(Cur().text);
            if (!c) {
                Fail(kRcUnknownColumn, Cur().pos, "Unknown column name: " + Cur().text);
                return;
            }
            cols.push_back(c);
            Out(QuoteIdent(c->name));
            ++i_;
            if (Cur().kind != Tok::Comma) break;
            Out(",");
            ++i_;
        }
        if (Cur().kind != Tok::RParen) {
            Fail(kRcSyntax, Cur().pos, "Missing right parenthesis");
            return;
        }
        ++i_;
        Out(")");
    };
    if (Kw(Cur(), "SET")) {
        // INSERT t SET c = v, ...: columns and values side by side.
        ++i_;
        // SQLite has no such form, so names and values are collected apart: SET A = 1, B = 2
        // becomes ("A", "B") VALUES (1, 2).
        std::string names;
        std::string values;
        while (!Failed() && IsName(Cur())) {
            const ColumnInfo* c = ti->Find(Cur().text);
            if (!c) {
                Fail(kRcUnknownColumn, Cur().pos, "Unknown column name: " + Cur().text);
                return;
            }
            ++i_;
            if (!(Cur().kind == Tok::Op && Cur().text == "=")) {
                Fail(kRcSyntax, Cur().pos, "Missing =");
                return;
            }
            ++i_;
            // Each value is emitted into an empty out_ and then moved to values. The text written
            // so far has to be put back afterwards.
            std::string save = out_;
            out_.clear();
            const std::size_t start = i_;
            if (Cur().kind == Tok::Param && c->typed) forcedTypes_.emplace_back(i_, c->type);
            EmitUntil([](const Token& t) { return t.kind == Tok::Comma; });
            // The cursor did not move, so there was nothing between = and the next comma or the
            // end.
            if (i_ == start) Fail(kRcSyntax, Cur().pos, "Missing value");
            values += (values.empty() ? "" : ", ") + out_;
            names += (names.empty() ? "" : ", ") + QuoteIdent(c->name);
            out_ = save;
            if (Cur().kind != Tok::Comma) break;
            ++i_;
        }
        if (Failed()) return;
        Out("(" + names + ") VALUES (" + values + ")");
    } else {
        columnList();
        if (Failed()) return;
        if (cols.empty())
            for (const auto& c : ti->columns) cols.push_back(&c);
        if (Kw(Cur(), "VALUES")) {
            ++i_;
            Out("VALUES");
            if (Cur().kind != Tok::LParen) {
                Fail(kRcSyntax, Cur().pos, "Missing left parenthesis");
                return;
            }
            // Type each top-level value by its column.
            int depth = 0;
            // n is the number of the current value. In VALUES (?, MOD(?, 2), ?) the first
            // parameter gets the first column's type and the last one the third's. The one inside
            // MOD stands at depth 2, is passed over and falls back to CHAR(254). The scan does not
            // move i_; the tokens are emitted below.
            std::size_t n = 0;
            for (std::size_t k = i_; k < t_.size(); ++k) {
                if (t_[k].kind == Tok::LParen)
                    ++depth;
                else if (t_[k].kind == Tok::RParen) {
                    if (--depth == 0) break;
                } else if (depth == 1 && t_[k].kind == Tok::Comma)
                    ++n;
                else if (depth == 1 && t_[k].kind == Tok::Param && n < cols.size() && cols[n]->typed)
                    forcedTypes_.emplace_back(k, cols[n]->type);
            }
        }
    }
    refs_.push_back({ti, ti->name});
    EmitUntil(nullptr);
    if (Failed()) return;
    if (!AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
    plan_.sql = out_;
}

void Translator::Update()
{
    // Two forms lead to the same SET list: the ordinary one with pairs, and column and value lists
    // side by side. A KEY or WHERE behind either is left to the last EmitUntil.
    plan_.kind = StmtKind::Dml;
    ++i_;
    Out("UPDATE");
    use_ = Right::Update;
    const TableInfo* ti = TableRef(true, true);
    use_ = Right::Select;
    if (Failed()) return;
    // The list form has no SET in the source but needs one in SQLite, so the word is optional on
    // reading and is written in both cases.
    Accept("SET");
    Out("SET");
    if (Cur().kind == Tok::LParen) {
        // UPDATE t (c1, c2) VALUES (v1, v2) [KEY ...]
        ++i_;
        std::vector<const ColumnInfo*> cols;
        while (IsName(Cur())) {
            const ColumnInfo* c = ti->Find(Cur().text);
            if (!c) {
                Fail(kRcUnknownColumn, Cur().pos, "Unknown column name: " + Cur().text);
                return;
            }
            cols.push_back(c);
            ++i_;
            if (Cur().kind != Tok::Comma) break;
            ++i_;
        }
        if (Cur().kind != Tok::RParen) return Fail(kRcSyntax, Cur().pos, "Missing right parenthesis");
        ++i_;
        if (!Expect("VALUES")) return;
        if (Cur().kind != Tok::LParen) return Fail(kRcSyntax, Cur().pos, "Missing left parenthesis");
        ++i_;
        for (std::size_t n = 0; n < cols.size(); ++n) {
            if (n) Out(",");
            // (A, B) VALUES (1, 2) becomes "A" = 1, "B" = 2. Each round takes one value and
            // requires a comma unless it was the last, so too few values fail there, and too many
            // fail at the closing parenthesis below.
            Out(QuoteIdent(cols[n]->name) + " =");
            if (Cur().kind == Tok::Param && cols[n]->typed) forcedTypes_.emplace_back(i_, cols[n]->type);
            EmitUntil([](const Token& t) { return t.kind == Tok::Comma || t.kind == Tok::RParen; });
            if (Failed()) return;
            if (n + 1 < cols.size()) {
                if (Cur().kind != Tok::Comma) return Fail(kRcSyntax, Cur().pos, "Missing value");
                ++i_;
            }
        }
        if (Cur().kind != Tok::RParen) return Fail(kRcSyntax, Cur().pos, "Missing right parenthesis");
        ++i_;
    } else {
        // Type SET c = ? by its column.
        int depth = 0;
        // Looks ahead for name = parameter outside parentheses and stops at WHERE or KEY, where
        // InferParam finds the type by itself. The cursor stays where it is.
        for (std::size_t k = i_; k + 2 < t_.size(); ++k) {
            if (t_[k].kind == Tok::LParen) ++depth;
            if (t_[k].kind == Tok::RParen) --depth;
            if (depth == 0 && (Kw(t_[k], "WHERE") || Kw(t_[k], "KEY"))) break;
            if (depth == 0 && IsName(t_[k]) && t_[k + 1].kind == Tok::Op && t_[k + 1].text == "=" &&
                t_[k + 2].kind == Tok::Param)
                if (const ColumnInfo* c = ti->Find(t_[k].text); c && c->typed)
                    forcedTypes_.emplace_back(k + 2, c->type);
        }
    }
    EmitUntil(nullptr);
    if (Failed()) return;
    if (!AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
    plan_.sql = out_;
}

void Translator::Delete()
{
    // FROM may be left out in the dialect but not in SQLite, so it is written either way. A KEY
    // clause becomes the WHERE condition in EmitUntil.
    plan_.kind = StmtKind::Dml;
    ++i_;
    Accept("FROM");
    Out("DELETE FROM");
    use_ = Right::Delete;
    TableRef(true, true);
    use_ = Right::Select;
    if (Failed()) return;
    EmitUntil(nullptr);
    if (Failed()) return;
    if (!AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
    plan_.sql = out_;
}

// --- CREATE / DROP ------------------------------------------------------------------------

std::optional<ColType> Translator::ParseType(std::string* collate)
{
    // Takes a number if one is there and otherwise gives the default, so FIXED means FIXED(5, 0)
    // and FIXED(7) means FIXED(7, 0).
    auto num = [&](int def) {
        if (Cur().kind == Tok::Number) return std::atoi(t_[i_++].text.c_str());
        return def;
    };
    auto args = [&](int& a, int& b, int da, int db) {
        a = da;
        b = db;
        if (Cur().kind != Tok::LParen) return;
        ++i_;
        a = num(da);
        if (Cur().kind == Tok::Comma) {
            ++i_;
            b = num(db);
        }
        if (Cur().kind == Tok::RParen)
            ++i_;
        else
            Fail(kRcSyntax, Cur().pos, "Missing right parenthesis");
    };
    const Token& t = Cur();
    // No value without an error set means that the word is no type; then it is left, or put back,
    // at the cursor. No value with an error set means a known type with wrong arguments. Callers
    // may report "Invalid data type" in both cases, as Fail keeps the earlier message.
    if (t.kind != Tok::Ident) return std::nullopt;
    const std::string w = t.text;
    ++i_;
    int a = 0;
    int b = 0;
    auto code = [&]() { // ASCII, EBCDIC, UNICODE or BYTE after a character type
        // Only BYTE changes the type. The other code words are read and have no further effect.
        if (Accept("BYTE")) return true;
        if (!Accept("ASCII") && !Accept("EBCDIC")) Accept("UNICODE");
        return false;
    };
    ColType ty;
    if (w == "CHAR" || w == "CHARACTER" || w == "VARCHAR") {
        if (w == "CHARACTER" && Accept("VARYING")) { }
        args(a, b, 1, 0);
        const bool byteCode = code();
        if (a < 1 || a > 8000) {
            Fail(kRcSyntax, t.pos, "Invalid length");
            return std::nullopt;
        }
        ty = ColType{w == "VARCHAR" ? SqlType::Varchar : (byteCode ? SqlType::CharByte : SqlType::Char), 0, 0,
                     a};
        if (byteCode && w == "VARCHAR") ty.type = SqlType::CharByte;
        // Character data gets a collation and byte data none, so byte columns compare by plain
        // bytes. A caller finds collate unchanged for types that need none.
        if (!byteCode) *collate = "KSPAD";
    } else if (w == "FIXED" || w == "DECIMAL" || w == "NUMERIC" || w == "DEC") {
        args(a, b, 5, 0);
        // At most 18 digits, and the scale may not exceed the precision: FIXED(5, 5) is accepted,
        // FIXED(5, 6) is not.
        if (a < 1 || a > 18 || b < 0 || b > a) {
            Fail(kRcSyntax, t.pos, "Invalid numeric precision");
            return std::nullopt;
        }
        ty = FixedType(a, b);
    } else if (w == "FLOAT") {
        args(a, b, 16, 0);
        if (a < 1 || a > 18) {
            Fail(kRcSyntax, t.pos, "Invalid numeric precision");
            return std::nullopt;
        }
        ty = FloatType(a);
    } else if (w == "REAL") {
        ty = FloatType(16);
    } else if (w == "DOUBLE") {
        Accept("PRECISION");
        ty = FloatType(18);
    } else if (w == "INT" || w == "INTEGER") {
        ty = ColType{SqlType::Integer, 10, 0, 0};
    } else if (w == "SMALLINT") {
        ty = ColType{SqlType::SmallInt, 5, 0, 0};
    } else if (w == "DATE" || w == "TIME" || w == "TIMESTAMP") {
        ty = ColType{w == "DATE" ? SqlType::Date : w == "TIME" ? SqlType::Time : SqlType::Timestamp, 0, 0, 0};
        *collate = "KSDT";
    } else if (w == "BOOLEAN") {
        ty = ColType{SqlType::Boolean, 0, 0, 0};
    } else if (w == "LONG") {
        Accept("VARCHAR");
        const bool byteCode = code() || Accept("RAW");
        ty = ColType{byteCode ? SqlType::LongByte : SqlType::Long, 0, 0, 0};
    } else {
        // Puts the word back, so that the caller's error points at it.
        --i_;
        return std::nullopt;
    }
    return ty;
}

// CREATE DBPROC name (IN a type, ...) AS statements: the body is kept as
// written, each statement translated when the procedure runs.
void Translator::CreateDbproc()
{
    // No SQL is produced here. The plan gets the name, the parameters and the position of the
    // body, and Translate adds the body text afterwards.
    plan_.kind = StmtKind::CreateDbproc;
    plan_.touchesData = false;
    ++i_;
    if (!IsName(Cur())) return Fail(kRcSyntax, Cur().pos, "Missing procedure name");
    plan_.text1 = Cur().kind == Tok::QIdent ? Cur().text : TrimName(Cur().text);
    ++i_;
    if (Cur().kind == Tok::LParen) {
        ++i_;
        while (!Failed()) {
            ProcParam q;
            if (Accept("INOUT"))
                q.io = 2;
            else if (Accept("OUT"))
                q.io = 1;
            else if (!Accept("IN"))
                return Fail(kRcMissingKeyword, Cur().pos, "Missing keyword: IN, OUT or INOUT");
            if (!IsName(Cur())) return Fail(kRcSyntax, Cur().pos, "Missing parameter name");
            q.name = Cur().kind == Tok::QIdent ? Cur().text : TrimName(Cur().text);
            ++i_;
            std::string collate;
            auto ty = ParseType(&collate);
            // If ParseType has already reported a wrong length or precision, that message stays
            // and this one is dropped.
            if (!ty) return Fail(kRcSyntax, Cur().pos, "Invalid data type");
            q.type = *ty;
            plan_.procParams.push_back(q);
            if (Cur().kind == Tok::Comma) {
                ++i_;
                continue;
            }
            if (Cur().kind != Tok::RParen) return Fail(kRcSyntax, Cur().pos, "Missing right parenthesis");
            ++i_;
            break;
        }
    }
    if (!Kw(Cur(), "AS")) return Fail(kRcMissingKeyword, Cur().pos, "Missing keyword: AS");
    ++i_;
    if (Cur().kind == Tok::End) return Fail(kRcSyntax, Cur().pos, "Missing procedure body");
    // The position leads back into the original text, so case, blanks and comments of the body
    // survive. The tokenizer has already passed over it, so an unclosed quote in the body makes
    // the CREATE fail.
    plan_.bodyPos = Cur().pos;
    i_ = t_.size() - 1; // the body is not translated here
}

// DBPROCEDURE name [( ?, ... )] [WITH COMMIT]
void Translator::DbprocCall()
{
    plan_.kind = StmtKind::Dbproc;
    ++i_;
    if (!IsName(Cur())) return Fail(kRcSyntax, Cur().pos, "Missing procedure name");
    plan_.text1 = Cur().kind == Tok::QIdent ? Cur().text : TrimName(Cur().text);
    ++i_;
    if (Cur().kind == Tok::LParen) {
        ++i_;
        while (Cur().kind == Tok::Param) {
            // Arguments are counted and not added to plan_.params, since their types come from the
            // procedure's definition and not from this text. Anything but a parameter in the list
            // ends in a syntax error.
            ++plan_.procArgs;
            ++i_;
            if (Cur().kind != Tok::Comma) break;
            ++i_;
        }
        if (Cur().kind != Tok::RParen) return Fail(kRcSyntax, Cur().pos, "Missing right parenthesis");
        ++i_;
    }
    if (Accept("WITH")) {
        if (!Expect("COMMIT")) return;
        plan_.withCommit = true;
    }
    if (!AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
}

void Translator::Create()
{
    plan_.kind = StmtKind::Ddl;
    ++i_;
    if (Kw(Cur(), "DBPROC")) return CreateDbproc();
    if (Kw(Cur(), "USER")) {
        ++i_;
        plan_.kind = StmtKind::CreateUser;
        if (!IsName(Cur())) return Fail(kRcSyntax, Cur().pos, "Missing user name");
        plan_.text1 = Cur().kind == Tok::QIdent ? Cur().text : TrimName(Cur().text);
        ++i_;
        if (!Expect("PASSWORD")) return;
        // The parameter only marks the place of the password. It is not added to plan_.params, so
        // it is not treated as a value to bind.
        if (Cur().kind != Tok::Param) return Fail(kRcSyntax, Cur().pos, "Missing password parameter");
        ++i_;
        plan_.userKind = "STANDARD";
        if (Accept("RESOURCE"))
            plan_.userKind = "RESOURCE";
        else if (Accept("DBA"))
            plan_.userKind = "DBA";
        else
            Accept("STANDARD");
        if (!AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
        return;
    }
    const bool unique = Accept("UNIQUE");
    if (Accept("TABLE")) {
        std::string owner, name;
        if (!NewObjectName("table", owner, name)) return;
        if (env_.findTable(owner, name))
            return Fail(kRcDuplicateTable, t_[i_ - 1].pos, "Duplicate table name");
        // Owner and table form one quoted SQLite name with a dot inside, "OWNER.NAME", not a
        // schema and a table. Views and indexes are named in the same way, and the DROP of an
        // index must build the same text.
        Out("CREATE TABLE " + QuoteIdent(owner + "." + name));
        if (Cur().kind != Tok::LParen) return Fail(kRcSyntax, Cur().pos, "Missing left parenthesis");
        ++i_;
        Out("(");
        // Key columns come from a KEY attribute behind a column or from a PRIMARY KEY list. Both
        // are collected here in the order read and written as one clause at the end.
        std::vector<std::string> keys;
        bool first = true;
        while (!Failed()) {
            if (!first) Out(",");
            first = false;
            if (Kw(Cur(), "PRIMARY") || Kw(Cur(), "UNIQUE") || Kw(Cur(), "CHECK") || Kw(Cur(), "FOREIGN") ||
                Kw(Cur(), "CONSTRAINT")) {
                if (Kw(Cur(), "PRIMARY") && Kw(At(i_ + 1), "KEY")) {
                    i_ += 2;
                    if (Cur().kind != Tok::LParen)
                        return Fail(kRcSyntax, Cur().pos, "Missing left parenthesis");
                    ++i_;
                    while (IsName(Cur())) {
                        keys.push_back(t_[i_++].text);
                        if (Cur().kind != Tok::Comma) break;
                        ++i_;
                    }
                    if (Cur().kind != Tok::RParen)
                        return Fail(kRcSyntax, Cur().pos, "Missing right parenthesis");
                    ++i_;
                    if (!out_.empty() && out_.back() == ',') out_.pop_back();
                    first = true;
                } else {
                    // Other constraints are passed on as they stand. EmitUntil halts at the next
                    // comma or at the parenthesis that closes the table definition.
                    EmitUntil([](const Token& tk) { return tk.kind == Tok::Comma; });
                }
            } else {
                if (!IsName(Cur())) return Fail(kRcSyntax, Cur().pos, "Missing column name");
                const std::string col = t_[i_++].text;
                std::string collate;
                auto ty = ParseType(&collate);
                if (Failed()) return;
                if (!ty) return Fail(kRcSyntax, Cur().pos, "Invalid data type");
                Out(QuoteIdent(col) + " " + ty->DeclText());
                if (!collate.empty()) Out("COLLATE " + collate);
                // Column attributes up to the next comma: KEY, NOT NULL, DEFAULT, UNIQUE, ...
                while (!Failed() && !AtEnd() && Cur().kind != Tok::Comma && Cur().kind != Tok::RParen) {
                    if (Accept("KEY")) {
                        keys.push_back(col);
                        continue;
                    }
                    if (Accept("DEFAULT")) {
                        // SQLite requires parentheses around a default that is an expression, and
                        // a word such as USER turns into a function call. Literals are accepted in
                        // them as well.
                        Out("DEFAULT (");
                        if (Kw(Cur(), "SERIAL")) return Fail(kRcSyntax, Cur().pos, "Invalid default");
                        EmitToken(i_++);
                        if (Cur().kind == Tok::LParen)
                            EmitUntil([](const Token& tk) { return tk.kind == Tok::Comma; });
                        Out(")");
                        continue;
                    }
                    EmitToken(i_++);
                }
            }
            if (Cur().kind == Tok::Comma) {
                ++i_;
                continue;
            }
            break;
        }
        if (Failed()) return;
        if (Cur().kind != Tok::RParen) return Fail(kRcSyntax, Cur().pos, "Missing right parenthesis");
        ++i_;
        if (!keys.empty()) {
            std::string k;
            // A INT KEY, B INT KEY ends in PRIMARY KEY ("A", "B"). The order of this list is the
            // order of the key.
            for (const auto& c : keys) k += (k.empty() ? "" : ", ") + QuoteIdent(c);
            OutNoSpace(", PRIMARY KEY (" + k + ")");
        }
        Out(")");
        if (!AtEnd()) return Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
        plan_.sql = out_;
        return;
    }
    if (Accept("VIEW")) {
        std::string owner, name;
        if (!NewObjectName("view", owner, name)) return;
        if (env_.findTable(owner, name))
            return Fail(kRcDuplicateTable, t_[i_ - 1].pos, "Duplicate table name");
        Out("CREATE VIEW " + QuoteIdent(owner + "." + name));
        // An optional list of column names in front of AS is copied through.
        if (Cur().kind == Tok::LParen) EmitUntil([](const Token& tk) { return Kw(tk, "AS"); });
        if (!Expect("AS")) return;
        Out("AS");
        if (!Kw(Cur(), "SELECT")) return Fail(kRcSyntax, Cur().pos, "Missing keyword: SELECT");
        EmitUntil(nullptr);
        plan_.sql = out_;
        return;
    }
    if (Accept("INDEX")) {
        if (!IsName(Cur())) return Fail(kRcSyntax, Cur().pos, "Missing index name");
        std::string name = t_[i_++].text;
        if (!Expect("ON")) return;
        std::string bare;
        // An index may be created by whoever owns the table, so the table is recorded with the
        // right Owner and not as read.
        use_ = Right::Owner;
        const TableInfo* ti = TableRef(false, true, &bare);
        use_ = Right::Select;
        if (Failed()) return;
        std::string head = std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " +
                           QuoteIdent(ti->owner + "." + name) + " ON";
        // TableRef has just written the table's SQLite name to out_, but the index name needs the
        // owner it looked up. The head is therefore put in front afterwards, and the column list
        // follows.
        std::string tableText = out_;
        out_ = head + " " + tableText;
        EmitUntil(nullptr);
        plan_.sql = out_;
        return;
    }
    Fail(kRcSyntax, Cur().pos, "Invalid CREATE statement");
}

void Translator::Drop()
{
    plan_.kind = StmtKind::Ddl;
    ++i_;
    std::string what;
    if (Accept("TABLE"))
        what = "TABLE";
    else if (Accept("VIEW"))
        what = "VIEW";
    else if (Accept("INDEX"))
        what = "INDEX";
    else
        return Fail(kRcSyntax, Cur().pos, "Invalid DROP statement");
    if (what == "INDEX") {
        if (!IsName(Cur())) return Fail(kRcSyntax, Cur().pos, "Missing index name");
        std::string name = t_[i_++].text;
        // Without ON the index is looked for under the user's own name and recorded as an object
        // the user must own; the table pointer is null, as no table was named. With ON the owner
        // of the table decides, matching the name that CREATE INDEX builds.
        std::string owner = env_.user;
        const int pos = t_[i_ - 1].pos;
        if (Accept("ON")) {
            std::string bare;
            use_ = Right::Owner;
            const TableInfo* ti = TableRef(false, true, &bare);
            use_ = Right::Select;
            if (Failed()) return;
            owner = ti->owner;
        } else {
            plan_.uses.push_back({owner, name, Right::Owner, pos, nullptr});
        }
        plan_.sql = "DROP INDEX " + QuoteIdent(owner + "." + name);
        return;
    }
    // CASCADE and RESTRICT are read below but not written, as SQLite's DROP has no such words.
    Out("DROP " + what);
    use_ = Right::Owner;
    TableRef(false, true);
    use_ = Right::Select;
    if (Failed()) return;
    while (!AtEnd() && (Kw(Cur(), "CASCADE") || Kw(Cur(), "RESTRICT"))) ++i_;
    if (!AtEnd()) return Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
    plan_.sql = out_;
}

// --- FETCH / MFETCH / DESCRIBE / SHOW ------------------------------------------------------

void Translator::Fetch(bool mass)
{
    // Builds no SQL: the plan carries the direction, the position and the result name, and the
    // rows come from a result that exists already. FETCH and MFETCH differ in the kind alone.
    plan_.kind = mass ? StmtKind::MFetch : StmtKind::Fetch;
    plan_.touchesData = false;
    ++i_;
    plan_.dir = FetchDir::Next;
    if (Accept("FIRST"))
        plan_.dir = FetchDir::First;
    else if (Accept("LAST"))
        plan_.dir = FetchDir::Last;
    else if (Accept("NEXT"))
        plan_.dir = FetchDir::Next;
    else if (Accept("PREV"))
        plan_.dir = FetchDir::Prev;
    else if (Accept("REST"))
        plan_.dir = FetchDir::Rest;
    else if (Accept("SAME"))
        plan_.dir = FetchDir::Same;
    else if (Kw(Cur(), "POS") || Kw(Cur(), "ABSOLUTE")) {
        ++i_;
        plan_.dir = FetchDir::Pos;
        // The position may stand with or without parentheses. A parameter becomes an input and
        // sets posParam, while a number goes straight into fetchPos.
        const bool paren = Cur().kind == Tok::LParen;
        if (paren) ++i_;
        if (Cur().kind == Tok::Param) {
            plan_.posParam = true;
            AddInput(Cur(), FixedType(18));
            ++i_;
        } else if (Cur().kind == Tok::Number) {
            plan_.fetchPos = std::atoll(Cur().text.c_str());
            ++i_;
        } else if (Cur().kind != Tok::RParen) {
            return Fail(kRcSyntax, Cur().pos, "Missing position");
        }
        if (paren) {
            if (Cur().kind != Tok::RParen) return Fail(kRcSyntax, Cur().pos, "Missing right parenthesis");
            ++i_;
        }
    }
    // INTO is an ordinary word to the tokenizer, so it has to be excluded or it would be taken for
    // the result name.
    if (IsName(Cur()) && !Kw(Cur(), "INTO")) {
        plan_.resultName = Cur().text;
        ++i_;
    }
    if (Accept("INTO")) {
        plan_.hasInto = true;
        while (Cur().kind == Tok::Param) {
            AddOutput(Cur(), CharType(254));
            ++i_;
            if (Cur().kind != Tok::Comma) break;
            ++i_;
        }
    }
    if (!AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
}

void Translator::Show()
{
    plan_.touchesData = true;
    ++i_;
    // The result is called SHOW unless a name stands in parentheses, as in SHOW (RES) VALUES.
    std::string name = "SHOW";
    if (Cur().kind == Tok::LParen) {
        ++i_;
        if (!IsName(Cur())) return Fail(kRcSyntax, Cur().pos, "Missing result table name");
        name = Cur().text;
        ++i_;
        if (Cur().kind != Tok::RParen) return Fail(kRcSyntax, Cur().pos, "Missing right parenthesis");
        ++i_;
    }
    plan_.resultName = name;
    if (Accept("SYSDBA")) {
        plan_.kind = StmtKind::ShowSysdba;
        Accept("OF");
        if (!IsName(Cur())) return Fail(kRcSyntax, Cur().pos, "Missing user name");
        plan_.text1 = Cur().kind == Tok::QIdent ? Cur().text : TrimName(Cur().text);
        ++i_;
    } else if (Accept("VALUES")) {
        plan_.kind = StmtKind::ShowValues;
    } else {
        return Fail(kRcSyntax, Cur().pos, "Invalid SHOW statement");
    }
    if (!AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
}

// [owner.]name of an object being created: the user's own unless an owner is
// written, recorded as one the statement must own; false after a failure.
bool Translator::NewObjectName(const char* what, std::string& owner, std::string& name)
{
    // Fail returns nothing, so the comma operator supplies the false that this function has to
    // return. ColumnKey uses the same form.
    if (!IsName(Cur())) return Fail(kRcSyntax, Cur().pos, std::string("Missing ") + what + " name"), false;
    owner = env_.user;
    const int pos = Cur().pos;
    name = t_[i_++].text;
    if (Cur().kind == Tok::Dot && IsName(At(i_ + 1))) {
        owner = name;
        name = At(i_ + 1).text;
        i_ += 2;
    }
    // The table pointer is null because the object does not exist yet. With a foreign owner
    // written, this entry is what lets the server refuse the statement.
    plan_.uses.push_back({owner, name, Right::Owner, pos, nullptr});
    return true;
}

// [owner.]table.column KEY k = v, ... AS of FREAD COLUMN and OPEN COLUMN:
// the table, column and the rowid query of the key; false after a failure.
bool Translator::ColumnKey()
{
    // Skips the two words of the command. The steps then run in a fixed order: resolve table and
    // column, record them, write the head of the query, emit the KEY list, and consume AS.
    i_ += 2;
    if (!IsName(Cur())) return Fail(kRcSyntax, Cur().pos, "Missing table name"), false;
    std::vector<std::string> parts;
    const int pos = Cur().pos;
    parts.push_back(t_[i_++].text);
    while (Cur().kind == Tok::Dot && IsName(At(i_ + 1))) {
        parts.push_back(At(i_ + 1).text);
        i_ += 2;
    }
    // Two parts are table and column, three have the owner in front. A single name lacks the
    // column.
    if (parts.size() < 2 || parts.size() > 3) return Fail(kRcSyntax, pos, "Missing column name"), false;
    plan_.column = parts.back();
    const TableInfo* ti = nullptr;
    if (parts.size() == 3) {
        ti = env_.findTable(parts[0], parts[1]);
    } else {
        for (const auto& o : {env_.user, env_.catalogOwner, std::string("SYSDBA")})
            if ((ti = env_.findTable(o, parts[0]))) break;
    }
    if (!ti) return Fail(kRcUnknownTable, pos, "Unknown table name"), false;
    const ColumnInfo* col = ti->Find(plan_.column);
    if (!col) return Fail(kRcUnknownColumn, pos, "Unknown column name: " + plan_.column), false;
    if (!col->type.IsLong()) return Fail(kRcSyntax, pos, "Column is not a LONG column"), false;
    plan_.table = ti;
    // Needed before the KEY list is emitted, since the parameters in it take their types from the
    // columns of this table.
    refs_.push_back({ti, ti->name});
    plan_.uses.push_back({ti->owner, ti->name, Right::Select, pos, ti});
    out_ = "SELECT rowid FROM " + ti->sqlName + " AS " + QuoteIdent(ti->name);
    if (!ti->readFilter.empty()) { // own rows only
        out_ = "SELECT rowid FROM " + ti->sqlName + " AS ks_r WHERE (" + ti->readFilter + ")";
        // The filter has already written WHERE, so the KEY clause must continue with AND: ...
        // WHERE (filter) AND A = ?1. The parentheses keep an OR inside the filter from reaching
        // beyond it.
        keyOpen_ = true;
    }
    if (!Kw(Cur(), "KEY")) return Fail(kRcMissingKeyword, Cur().pos, "Missing keyword: KEY"), false;
    EmitUntil([](const Token& t) { return Kw(t, "AS"); });
    if (Failed()) return false;
    // The key list is over, and commas have their usual meaning again.
    keyMode_ = false;
    return Expect("AS");
}

// FREAD COLUMN [owner.]table.column KEY k = v, ... AS :P LENGTH OUT :lo LENGTH :l BUFFER :b
// [FOR UPDATE]
void Translator::FRead()
{
    // The parameters enter the plan in the order of the text: the inputs of the key first, then
    // the handle, the total length, the optional length wanted and the buffer. The SQL only finds
    // the rowid of the one row.
    plan_.kind = StmtKind::FRead;
    if (!ColumnKey()) return;
    auto param = [&](ColType type, bool out) {
        if (Cur().kind != Tok::Param) {
            Fail(kRcSyntax, Cur().pos, "Missing parameter");
            return;
        }
        if (out)
            AddOutput(Cur(), type);
        else
            AddInput(Cur(), type);
        ++i_;
    };
    param(ColType{SqlType::CharByte, 0, 0, 8}, true); // the column handle
    if (!Expect("LENGTH") || !Expect("OUT")) return;
    param(FixedType(18), true);
    // The length wanted may be left out, which leaves one input fewer in the plan. Code that reads
    // the parameters by position has to allow for that.
    if (Accept("LENGTH")) param(FixedType(18), false);
    if (!Expect("BUFFER")) return;
    param(ColType{SqlType::CharByte, 0, 0, 8218}, true);
    if (Failed()) return;
    if (Accept("FOR") && !Expect("UPDATE")) return;
    if (!AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
    plan_.sql = out_ + " LIMIT 1";
}

// OPEN COLUMN [owner.]table.column KEY k = v, ... AS :P IN WRITE MODE
void Translator::OpenColumn()
{
    plan_.kind = StmtKind::OpenColumn;
    if (!ColumnKey()) return;
    plan_.uses.back().right = Right::Update; // the column is written
    if (Cur().kind != Tok::Param) return Fail(kRcSyntax, Cur().pos, "Missing parameter");
    AddOutput(Cur(), ColType{SqlType::CharByte, 0, 0, 8});
    ++i_;
    if (!Expect("IN") || !Expect("WRITE") || !Expect("MODE")) return;
    if (!AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
    plan_.sql = out_ + " LIMIT 1";
}

// WRITE COLUMN :P POS :po LENGTH :l BUFFER :b [WITH TRUNC OPTION]
void Translator::WriteColumn()
{
    // Has no SQL: the handle from OPEN COLUMN, the position, the length and the buffer are all
    // inputs and come in this fixed order. After a missing parameter the next steps may fail too,
    // but the first message stays.
    plan_.kind = StmtKind::WriteColumn;
    plan_.touchesData = false;
    i_ += 2;
    auto param = [&](ColType type) {
        if (Cur().kind != Tok::Param) {
            Fail(kRcSyntax, Cur().pos, "Missing parameter");
            return;
        }
        AddInput(Cur(), type);
        ++i_;
    };
    param(ColType{SqlType::CharByte, 0, 0, 8});
    if (!Expect("POS")) return;
    param(FixedType(18));
    if (!Expect("LENGTH")) return;
    param(FixedType(18));
    if (!Expect("BUFFER")) return;
    param(ColType{SqlType::CharByte, 0, 0, 8200});
    if (Failed()) return;
    if (Accept("WITH")) {
        if (!Expect("TRUNC") || !Expect("OPTION")) return;
        plan_.truncate = true;
    }
    if (!AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
}

// READ COLUMN :P POS :pos LENGTH [IN] :li LENGTH OUT :lo BUFFER :buf
void Translator::ReadColumn()
{
    // Three inputs (handle, position, length wanted) come before two outputs (length, buffer). The
    // word IN behind the first LENGTH is optional, while OUT behind the second is required.
    plan_.kind = StmtKind::ReadColumn;
    plan_.touchesData = false;
    i_ += 2;
    auto param = [&](ColType type, bool out) {
        if (Cur().kind != Tok::Param) {
            Fail(kRcSyntax, Cur().pos, "Missing parameter");
            return;
        }
        if (out)
            AddOutput(Cur(), type);
        else
            AddInput(Cur(), type);
        ++i_;
    };
    param(ColType{SqlType::CharByte, 0, 0, 8}, false);
    if (!Expect("POS")) return;
    param(FixedType(18), false);
    if (!Expect("LENGTH")) return;
    Accept("IN");
    param(FixedType(18), false);
    if (!Expect("LENGTH") || !Expect("OUT")) return;
    param(FixedType(18), true);
    if (!Expect("BUFFER")) return;
    param(ColType{SqlType::CharByte, 0, 0, 8200}, true);
    if (!Failed() && !AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
}

// CONNECT "user" IDENTIFIED BY :PW [ISOLATION LEVEL n] [TIMEOUT n] [CACHELIMIT n] [NOLOG] [TERMCHAR SET x]
void Translator::Connect()
{
    plan_.kind = StmtKind::Connect;
    plan_.touchesData = false;
    ++i_;
    if (!IsName(Cur())) return Fail(kRcSyntax, Cur().pos, "Missing user name");
    plan_.text1 = Cur().kind == Tok::QIdent ? Cur().text : TrimName(Cur().text);
    ++i_;
    if (!Expect("IDENTIFIED") || !Expect("BY")) return;
    // Only the presence of the parameter is checked. It does not enter plan_.params.
    if (Cur().kind != Tok::Param) return Fail(kRcSyntax, Cur().pos, "Missing password parameter");
    ++i_;
    // The options may come in any order and are checked for their form only; none of their values
    // goes into the plan.
    while (!AtEnd()) {
        if (Accept("ISOLATION")) {
            if (!Expect("LEVEL")) return;
            if (Cur().kind != Tok::Number) return Fail(kRcSyntax, Cur().pos, "Missing isolation level");
            ++i_;
        } else if (Accept("TIMEOUT") || Accept("CACHELIMIT")) {
            // The tokenizer delivers a minus sign as an operator of its own, so a negative number
            // takes two tokens.
            if (Cur().kind == Tok::Op && Cur().text == "-") ++i_;
            if (Cur().kind != Tok::Number) return Fail(kRcSyntax, Cur().pos, "Missing number");
            ++i_;
        } else if (Accept("NOLOG")) {
        } else if (Accept("TERMCHAR")) {
            if (!Expect("SET")) return;
            if (!IsName(Cur())) return Fail(kRcSyntax, Cur().pos, "Missing character set name");
            ++i_;
        } else {
            return Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
        }
    }
}

void Translator::SetStmt()
{
    plan_.touchesData = false;
    ++i_;
    if (Accept("LANGUAGE")) {
        plan_.kind = StmtKind::SetLanguage;
        // A missing language name is accepted and leaves text1 as it was.
        if (IsName(Cur()) || Cur().kind == Tok::String) plan_.text1 = TrimName(t_[i_++].text);
    } else if (Accept("FORMAT")) {
        plan_.kind = StmtKind::SetFormat;
        if (!IsName(Cur()) && Cur().kind != Tok::String)
            return Fail(kRcSyntax, Cur().pos, "Missing format name");
        plan_.text1 = TrimName(t_[i_++].text);
        // The name is checked during translation, so a wrong format is reported with its position.
        // i_ has already moved on, hence the step back by one.
        if (!ParseDateFormat(plan_.text1)) return Fail(kRcSyntax, t_[i_ - 1].pos, "Invalid date format");
    } else {
        // Any other SET statement is accepted whole, without looking at its words.
        plan_.kind = StmtKind::SetOther;
        while (!AtEnd()) ++i_;
    }
    if (!AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
}

// GRANT rights ON [TABLE] table TO grantees; REVOKE rights ON table FROM grantees.
// Rights: SELECT, INSERT, UPDATE, DELETE, ALL [PRIVILEGES]; grantees: users or PUBLIC.
void Translator::GrantStmt(bool grant)
{
    plan_.kind = grant ? StmtKind::Grant : StmtKind::Revoke;
    ++i_;
    constexpr std::pair<std::string_view, Right> kRights[] = {{"SELECT", Right::Select},
                                                              {"INSERT", Right::Insert},
                                                              {"UPDATE", Right::Update},
                                                              {"DELETE", Right::Delete}};
    while (!Failed()) {
        if (Accept("ALL")) {
            Accept("PRIVILEGES");
            // ALL stands for the four rights of the table above, as if each had been listed.
            // Rights named twice are entered twice.
            for (const auto& r : kRights) plan_.rights.push_back(r.second);
        } else {
            const auto* r = std::find_if(std::begin(kRights), std::end(kRights),
                                         [&](const auto& k) { return Kw(Cur(), k.first); });
            if (r == std::end(kRights)) return Fail(kRcSyntax, Cur().pos, "Invalid privilege");
            plan_.rights.push_back(r->second);
            ++i_;
        }
        if (Cur().kind != Tok::Comma) break;
        ++i_;
    }
    if (!Expect("ON")) return;
    Accept("TABLE");
    // Whoever grants or revokes must own the table, so it is recorded with the right Owner. The
    // SQL text that TableRef writes is not used for this statement.
    use_ = Right::Owner;
    TableRef(false, true);
    use_ = Right::Select;
    if (Failed()) return;
    if (!Expect(grant ? "TO" : "FROM")) return;
    while (!Failed()) {
        if (!IsName(Cur())) return Fail(kRcSyntax, Cur().pos, "Missing user name");
        // PUBLIC is stored like any other name and gets no special treatment here.
        plan_.grantees.push_back(Cur().kind == Tok::QIdent ? Cur().text : TrimName(Cur().text));
        ++i_;
        if (Cur().kind != Tok::Comma) break;
        ++i_;
    }
    if (!AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
}

// ALTER PASSWORD TO :pw, ALTER USER name PASSWORD :pw: the scrambled
// password is the data part, as for CREATE USER.
void Translator::AlterPassword()
{
    plan_.kind = StmtKind::AlterPassword;
    plan_.touchesData = false;
    ++i_;
    if (Accept("USER")) {
        if (!IsName(Cur())) return Fail(kRcSyntax, Cur().pos, "Missing user name");
        plan_.text1 = Cur().kind == Tok::QIdent ? Cur().text : TrimName(Cur().text);
        ++i_;
        if (!Expect("PASSWORD")) return;
    } else {
        // Run comes here only when the second word is PASSWORD or USER, so the word skipped is
        // known. This form leaves text1 without a user name.
        ++i_; // PASSWORD
        if (!Expect("TO")) return;
    }
    if (Cur().kind != Tok::Param) return Fail(kRcSyntax, Cur().pos, "Missing password parameter");
    ++i_;
    if (!AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
}

Plan Translator::Run()
{
    // Statements may stand in parentheses.
    while (Cur().kind == Tok::LParen && Kw(At(i_ + 1), "SELECT")) {
        // Removes the opening parenthesis and the last closing one of the statement. This has to
        // happen before the references below are taken, because erasing moves the tokens.
        t_.erase(t_.begin() + static_cast<std::ptrdiff_t>(i_));
        for (std::size_t k = t_.size(); k-- > 0;)
            if (t_[k].kind == Tok::RParen) {
                t_.erase(t_.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
    }
    const Token& t = Cur();
    // A statement begins with an unquoted word. A quoted name or a number is refused, and so is an
    // empty text, whose first token is End.
    if (t.kind != Tok::Ident) {
        Fail(kRcSyntax, t.pos, "Invalid SQL statement");
        return plan_;
    }
    // w and w2 refer into t_, which no statement method changes. At gives the End token when the
    // statement has a single word, so w2 is then empty.
    const std::string& w = t.text;
    const std::string& w2 = At(i_ + 1).text;
    if (w == "SELECT")
        Select();
    else if (w == "INSERT")
        Insert();
    else if (w == "UPDATE")
        Update();
    else if (w == "DELETE")
        Delete();
    else if (w == "CREATE")
        Create();
    else if (w == "ALTER" && (w2 == "PASSWORD" || w2 == "USER"))
        AlterPassword();
    else if (w == "DBPROCEDURE")
        DbprocCall();
    else if (w == "DROP" && w2 == "PARSEID")
        plan_.kind = StmtKind::DropParseId, plan_.touchesData = false;
    else if (w == "DROP")
        Drop();
    else if (w == "FETCH")
        Fetch(false);
    else if (w == "MFETCH")
        Fetch(true);
    else if (w == "DESCRIBE") {
        plan_.kind = StmtKind::Describe;
        plan_.touchesData = false;
        ++i_;
        if (IsName(Cur())) plan_.resultName = t_[i_++].text;
        if (!AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
    } else if (w == "SHOW")
        Show();
    else if (w == "FREAD" && w2 == "COLUMN")
        FRead();
    else if (w == "READ" && w2 == "COLUMN")
        ReadColumn();
    else if (w == "OPEN" && w2 == "COLUMN")
        OpenColumn();
    else if (w == "WRITE" && w2 == "COLUMN")
        WriteColumn();
    else if (w == "CLOSE" && w2 == "COLUMN") {
        plan_.kind = StmtKind::CloseColumn;
        plan_.touchesData = false;
        i_ += 2;
        // The handle is taken as an input of the same 8-byte type that OPEN COLUMN gives out.
        if (Cur().kind == Tok::Param) AddInput(t_[i_++], ColType{SqlType::CharByte, 0, 0, 8});
        if (!AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
    } else if (w == "COMMIT" || w == "ROLLBACK") {
        plan_.kind = w == "COMMIT" ? StmtKind::Commit : StmtKind::Rollback;
        plan_.touchesData = false;
        ++i_;
        Accept("WORK");
        // RELEASE is recorded as a flag beside the commit or rollback, so the caller can end the
        // session after carrying it out.
        if (Accept("RELEASE")) plan_.commitRelease = true;
        if (!AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
    } else if (w == "SUBTRANS") {
        plan_.touchesData = true;
        ++i_;
        if (Accept("BEGIN"))
            plan_.kind = StmtKind::SubtransBegin;
        else if (Accept("END"))
            plan_.kind = StmtKind::SubtransEnd;
        else if (Accept("ROLLBACK"))
            plan_.kind = StmtKind::SubtransRollback;
        else
            Fail(kRcMissingKeyword, Cur().pos, "Missing keyword: BEGIN, END or ROLLBACK");
        if (!Failed() && !AtEnd()) Fail(kRcSyntax, Cur().pos, "Invalid end of SQL statement");
    } else if (w == "SET")
        SetStmt();
    else if (w == "CURRENT" && w2 == "USER") {
        plan_.kind = StmtKind::CurrentUser;
        plan_.touchesData = false;
        i_ += 2;
        if (!IsName(Cur()))
            Fail(kRcSyntax, Cur().pos, "Missing user name");
        else
            plan_.text1 = Cur().kind == Tok::QIdent ? Cur().text : TrimName(Cur().text);
    } else if (w == "CONNECT")
        Connect();
    else if (w == "GRANT" || w == "REVOKE")
        GrantStmt(w == "GRANT");
    else if (w == "LOCK" || w == "UNLOCK" || (w == "UPDATE" && w2 == "STATISTICS")) {
        // Accepted without effect, and the rest of the statement is not read.
        plan_.kind = StmtKind::Noop;
        plan_.touchesData = false;
    } else
        Fail(kRcSyntax, t.pos, "Invalid SQL statement");
    return plan_;
}

} // namespace

Plan Translate(std::string_view text, const DialectEnv& env, SqlError& err)
{
    // Clears the caller's error first, so an old one cannot be mistaken for a new. After a failure
    // in the tokenizer the plan is empty, after one in the translator it may be half filled, so
    // the caller must look at err before using it.
    err = {};
    auto toks = Tokenize(text, err);
    if (err) return {};
    Translator tr(std::move(toks), env, err);
    Plan p = tr.Run();
    // bodyPos counts from 1: in CREATE DBPROC P AS DELETE T the body starts at position 20, and
    // the text is cut from offset 19. The SQL of this plan is therefore still in the Korval
    // dialect and not yet SQLite's.
    if (!err && p.kind == StmtKind::CreateDbproc && p.bodyPos >= 1)
        p.sql = std::string(text.substr(static_cast<std::size_t>(p.bodyPos - 1)));
    return p;
}

} // namespace ks
