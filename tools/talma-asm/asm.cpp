// talma-asm: the assembler proper. A source is read line by line into
// modules (header fields, literal area, descriptors, code words with labels,
// string tables per language); labels are resolved once a module is complete;
// each module is then encoded in the requested byte order and character code
// and checked by loading it back with the module loader.
#include "asm.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <span>

#include "code_tables.h"
#include "dbnumber.h"
#include "opcodes.h"
#include "vdg91_loader.h"
#include "vsp44_numparse.h"

namespace tasm {
namespace {

// Also the fixed width of the name arrays that name18 fills and putName writes, so a change here
// has to be made in the array sizes too.
constexpr int kNameLength = 18;
// The largest value that fits the 10-digit size fields codeFile writes. It bounds .datasize and
// .codesize on input, and finishFile checks the summed code size against it again.
constexpr std::int64_t kMaxDigits10 = 9999999999;

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool isIdentifier(std::string_view s)
{
    return !s.empty() && isIdentStart(s[0]) && std::all_of(s.begin(), s.end(), isIdentChar);
}

// Reads an optional sign, then decimal digits or 0x and hexadecimal digits. The whole text must be
// used up: "12a" stops at the a and gives nullopt, and so does a bare "0x", which is too short for
// the hexadecimal branch and stops at the x. A value beyond 64 bits makes from_chars report an
// error and gives nullopt as well. Range checks are left to the callers.
std::optional<std::int64_t> parseInteger(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return negative ? -value : value;
}

// One token of a line; quoted tokens hold their decoded ISO 8859-1 bytes.
struct Token {
    std::string text;
    char quote = 0; // '"' or '\'' for a quoted token
};

struct Line {
    std::string label;
    std::vector<Token> tokens;
};

// Appends the ISO 8859-1 byte of a UTF-8 sequence starting at s[i].
bool decodeUtf8(std::string_view s, std::size_t& i, std::string& out, std::string& error)
{
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        out += static_cast<char>(b);
        ++i;
        return true;
    }
    if ((b & 0xE0) == 0xC0 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
        unsigned code = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
        // A two-byte sequence can encode more than one byte holds, and also overlong forms of
        // plain ASCII, so both ends are checked. For example C3 A9 gives (3 << 6) | 0x29 = 0xE9,
        // which is accepted, while C4 80 gives 0x100 and falls through to the error. Longer
        // sequences never enter this branch.
        if (code >= 0x80 && code <= 0xFF) {
            out += static_cast<char>(code);
            i += 2;
            return true;
        }
    }
    error = "character outside ISO 8859-1 (write it as \\xHH)";
    return false;
}

// Splits a line into its label, its tokens and its comment.
bool tokenize(std::string_view text, Line& line, std::string& error)
{
    std::size_t i = 0;
    // A comma counts as blank space, so operands may be parted by commas, spaces or both, and
    // repeated commas do not make empty operands. Skipping the carriage return lets sources with
    // CR LF line ends through, since run cuts lines at the line feed only.
    auto skipSpace = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',' || text[i] == '\r'))
            ++i;
    };
    while (true) {
        skipSpace();
        // A semicolon starts a comment only here, between tokens. Inside quotes the loop below
        // takes it as ordinary text.
        if (i >= text.size() || text[i] == ';') break;
        Token token;
        if (text[i] == '"' || text[i] == '\'') {
            // The closing quote must be the same character as the opening one, so "it's" needs no
            // escape. The text may end up empty, which is why the quote field, and not the text,
            // tells later code that a token was quoted.
            token.quote = text[i++];
            bool closed = false;
            while (i < text.size()) {
                char c = text[i];
                if (c == token.quote) {
                    closed = true;
                    ++i;
                    break;
                }
                if (c == '\\') {
                    if (i + 1 >= text.size()) break;
                    char e = text[i + 1];
                    i += 2;
                    switch (e) {
                    case 'n': token.text += '\n'; break;
                    case 't': token.text += '\t'; break;
                    case '\\': token.text += '\\'; break;
                    case '"': token.text += '"'; break;
                    case '\'': token.text += '\''; break;
                    case 'x': {
                        // substr shortens the piece at the end of the line, so the size test below
                        // catches a \x with fewer than two characters after it. The digits give a
                        // byte directly, without decodeUtf8, which is how bytes can be written
                        // that have no convenient character.
                        auto hex = text.substr(i, 2);
                        unsigned v = 0;
                        auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
                        if (hex.size() != 2 || ec != std::errc{} || end != hex.data() + 2) {
                            error = "\\x needs two hexadecimal digits";
                            return false;
                        }
                        token.text += static_cast<char>(v);
                        i += 2;
                        break;
                    }
                    default: error = std::string("unknown escape \\") + e; return false;
                    }
                    continue;
                }
                if (!decodeUtf8(text, i, token.text, error)) return false;
            }
            if (!closed) {
                error = "text without its closing quote";
                return false;
            }
        } else {
            std::size_t start = i;
            // A quote ends an unquoted token just as a blank does, so ab"cd" gives two tokens. At
            // least one character is taken here, because the blanks, the semicolon and the quotes
            // were ruled out above; line relies on that when it looks at the first character of
            // the text.
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ',' && text[i] != ';' &&
                   text[i] != '\r' && text[i] != '"' && text[i] != '\'')
                ++i;
            token.text = std::string(text.substr(start, i - start));
        }
        line.tokens.push_back(std::move(token));
    }
    // Only the first token can be a label, and only when its colon comes last and an identifier
    // stands before it. So LOOP: is split off, while a byte pair such as 1:2 stays an ordinary
    // token. With the label erased, the directive or instruction is token 0 whether or not the
    // line had a label.
    if (!line.tokens.empty() && line.tokens[0].quote == 0 && line.tokens[0].text.size() > 1 &&
        line.tokens[0].text.back() == ':') {
        std::string name = line.tokens[0].text.substr(0, line.tokens[0].text.size() - 1);
        if (isIdentifier(name)) {
            line.label = name;
            line.tokens.erase(line.tokens.begin());
        }
    }
    return true;
}

// The kind puts off everything that depends on the options: parsing stores the operand as written,
// and encodeModule uses the kind to decide on byte order and character conversion.
enum class WordKind : std::uint8_t {
    instruction, // group and sub-operation bytes, never swapped
    integer,     // in the module's 16-bit order
    raw,         // two bytes as they stand
    chars,       // two characters, converted with the module's texts
};

// One 16-bit word of the code area. Its index in ModuleSource::code times 2 is its byte offset
// from the first instruction, so label positions can be worked out from indexes alone. A label
// that is not empty takes the place of value, and is looked up only at encoding, when the sizes of
// the areas before the code are known. The line is kept so that late errors can still point into
// the source.
struct Word {
    WordKind kind = WordKind::integer;
    std::array<std::uint8_t, 2> bytes{}; // instruction, raw, chars
    std::int32_t value = 0;              // integer
    std::string label;                   // integer taken from this label
    int line = 0;
};

// Encoded as 8 bytes: the three lead bytes, the flag at +3, then v4 at +4 and v6 at +6. The two
// values are held wider than 16 bits because the source may give them as signed or unsigned, from
// -32768 to 65535.
struct Descriptor {
    std::uint8_t flag = 0;
    std::int32_t v4 = 0;
    std::int32_t v6 = 0;
    std::array<std::uint8_t, 3> lead{};
};

// The string table of one language. The .strings directive opens it with one empty block, so
// blocks.back() is valid whenever a text line or .block arrives. Only the last block can be empty,
// since .block refuses to open another after an empty one.
struct Section {
    std::array<char, 3> language{};
    int line = 0;
    std::vector<std::vector<std::string>> blocks;
};

struct Label {
    bool code = true; // a code word index; else a literal's byte position
    std::size_t index = 0;
    int line = 0;
};

// The order of the enumerators is the order in which a module's parts must appear. The phase
// method compares them with > and uses their values as indexes into its table of names, so a new
// phase needs its place in both.
enum class Phase : std::uint8_t { literals, descriptors, code, strings };

struct ModuleSource {
    int line = 0;
    std::array<char, 18> owner{}, program{}, module{};
    std::uint8_t kind = kKindProcedure;
    int params = 0;
    int frame = 0;
    std::vector<std::string> literals;
    std::vector<int> literalLines;
    std::vector<Descriptor> descriptors;
    std::vector<Word> code;
    std::map<std::string, Label> labels;
    std::vector<std::pair<std::string, int>> pending; // labels waiting for their item
    std::vector<Section> sections;
    Phase phase = Phase::literals;
};

// Names accepted by .kind, compared after lower, so the keys must be in lower case. A kind with no
// name here can still be given as a number from 0 to 255.
constexpr std::array kKinds{
    std::pair<std::string_view, std::uint8_t>{"form", kKindForm},
    std::pair<std::string_view, std::uint8_t>{"routine", kKindProcedure},
    std::pair<std::string_view, std::uint8_t>{"procedure", kKindProcedure},
    std::pair<std::string_view, std::uint8_t>{"helpform", kKindHelpForm},
    std::pair<std::string_view, std::uint8_t>{"function", kKindFunction},
    std::pair<std::string_view, std::uint8_t>{"sqlblock", kKindSqlBlock},
    std::pair<std::string_view, std::uint8_t>{"menu", kKindMenu},
};

// Works in two passes. While the lines are read, module_ is the module being filled, and
// finishModule checks it and moves it to modules_. Encoding starts only when the whole source has
// given no error, because encodeModule relies on what was checked before, such as that the labels
// used exist. Errors are collected and reading goes on, so one run reports as many as it can. The
// options and the result are held by reference and must outlive the object.
class Assembler {
public:
    Assembler(const Options& options, Result& result)
        : options_(options)
        , result_(result)
    {
    }

    void run(std::string_view source)
    {
        if (options_.byteOrder < 1 || options_.byteOrder > 3) error(0, "byte order must be 1, 2 or 3");
        int number = 0;
        std::size_t pos = 0;
        // The comparison is <= so that an empty source and the piece after a final line feed are
        // each read as one empty line, which does nothing. After the last piece pos is
        // source.size() + 1, and that ends the loop. Lines count from 1, which leaves 0 for errors
        // that concern the whole file.
        while (pos <= source.size()) {
            std::size_t end = source.find('\n', pos);
            if (end == std::string_view::npos) end = source.size();
            ++number;
            line(number, source.substr(pos, end - pos));
            pos = end + 1;
        }
        // The last module may lack its .end. If .end was given, module_ is already empty and this
        // call does nothing.
        finishModule();
        if (modules_.empty() && result_.errors.empty()) error(0, "the source holds no module");
        if (!result_.errors.empty()) return;
        for (auto& m : modules_) encodeModule(m);
        if (!result_.errors.empty()) return;
        finishFile();
    }

private:
    void error(int line, std::string reason) { result_.errors.push_back(Error{line, std::move(reason)}); }

    // Pads the name with blanks to 18 characters, so names can be compared and written as whole
    // arrays. The case is kept: names that differ only in case are different modules.
    bool name18(int line, const Token& token, std::array<char, 18>& name)
    {
        if (token.quote != 0 || token.text.empty() || token.text.size() > kNameLength) {
            error(line, "a name has 1 to 18 characters: '" + token.text + "'");
            return false;
        }
        name.fill(' ');
        std::copy(token.text.begin(), token.text.end(), name.begin());
        return true;
    }

    // Reports its own error, both for a missing operand and for one out of range, so callers only
    // have to test for nullopt. A quoted operand is refused even when its text is all digits.
    std::optional<std::int64_t> number(int line, const std::vector<Token>& t, std::size_t i, std::int64_t low,
                                       std::int64_t high, std::string_view what)
    {
        if (i >= t.size()) {
            error(line, std::string(what) + " is missing");
            return std::nullopt;
        }
        auto v = t[i].quote == 0 ? parseInteger(t[i].text) : std::nullopt;
        if (!v || *v < low || *v > high) {
            error(line, std::string(what) + " must be a number from " + std::to_string(low) + " to " +
                            std::to_string(high) + ": '" + t[i].text + "'");
            return std::nullopt;
        }
        return v;
    }

    // Token 0 is the directive or mnemonic itself and is not counted, so t must not be empty; line
    // sees to that by returning early on a line without tokens.
    bool count(int line, const std::vector<Token>& t, std::size_t wanted, std::string_view what)
    {
        if (t.size() - 1 != wanted) {
            error(line, std::string(what) + " takes " + std::to_string(wanted) + " operand" +
                            (wanted == 1 ? "" : "s") + ", not " + std::to_string(t.size() - 1));
            return false;
        }
        return true;
    }

    // The pointer refers into module_ and is valid only until finishModule empties it or .module
    // replaces it. A null result means the error has been reported and the caller should just
    // return.
    ModuleSource* current(int line)
    {
        if (!module_) error(line, "no .module before this line");
        return module_ ? &*module_ : nullptr;
    }

    void line(int number, std::string_view text)
    {
        Line l;
        std::string problem;
        if (!tokenize(text, l, problem)) {
            error(number, problem);
            return;
        }
        // A label is not bound here but waits in pending for the next literal or code word, so it
        // may stand on a line of its own and several labels may name the same item. The pending
        // list has to be searched for duplicates as well, because a waiting label is not yet in
        // the map.
        if (!l.label.empty()) {
            ModuleSource* m = current(number);
            if (m == nullptr) return;
            if (m->labels.count(l.label) != 0 ||
                std::any_of(m->pending.begin(), m->pending.end(),
                            [&](const auto& p) { return p.first == l.label; })) {
                error(number, "label '" + l.label + "' defined twice");
            } else {
                m->pending.emplace_back(l.label, number);
            }
        }
        if (l.tokens.empty()) return;
        const Token& head = l.tokens[0];
        if (head.quote != 0) {
            stringLine(number, l.tokens);
        } else if (head.text[0] == '.') {
            directive(number, lower(head.text), l.tokens);
        } else {
            instruction(number, l.tokens);
        }
    }

    // Places the pending labels on the item about to be added.
    void placeLabels(ModuleSource& m, bool code, std::size_t index)
    {
        for (auto& [name, line] : m.pending) m.labels[name] = Label{code, index, line};
        m.pending.clear();
    }

    bool phase(int line, ModuleSource& m, Phase wanted, std::string_view what)
    {
        // The phase may stay or move forward, and parts may be left out: an instruction directly
        // after .literal is fine, but a .desc after that instruction is not. The fixed order lets
        // layoutOf place the areas one after the other.
        if (m.phase > wanted) {
            static constexpr std::array kOrder{"literals", "descriptors", "instructions", "string tables"};
            error(line, std::string(what) + " after the " + kOrder[static_cast<int>(m.phase)] +
                            " (order: .literal, .desc, instructions, .strings)");
            return false;
        }
        m.phase = wanted;
        return true;
    }

    void directive(int line, const std::string& d, const std::vector<Token>& t)
    {
        if (d == ".module") {
            finishModule();
            ModuleSource m;
            m.line = line;
            if (count(line, t, 3, ".module") && name18(line, t[1], m.owner) &&
                name18(line, t[2], m.program) && name18(line, t[3], m.module)) {
                for (const auto& other : modules_)
                    if (other.owner == m.owner && other.program == m.program && other.module == m.module)
                        error(line,
                              "module " + t[1].text + "." + t[2].text + "." + t[3].text + " given twice");
            }
            // The module is opened even when its names were wrong or repeated. Otherwise the lines
            // that follow would each report that no .module came before them and bury the real
            // error.
            module_ = std::move(m);
            return;
        }
        if (d == ".start") {
            if (count(line, t, 3, ".start") && name18(line, t[1], result_.startOwner) &&
                name18(line, t[2], result_.startProgram) && name18(line, t[3], result_.startModule))
                startLine_ = line;
            return;
        }
        if (d == ".datasize" || d == ".codesize") {
            if (!count(line, t, 1, d)) return;
            if (auto v = number(line, t, 1, 0, kMaxDigits10, d))
                (d == ".datasize" ? result_.dataSize : result_.codeSize) = *v;
            return;
        }
        if (d == ".flag") {
            if (!count(line, t, 1, d)) return;
            if (t[1].text.size() != 1)
                error(line, ".flag takes one character");
            else
                result_.flag = t[1].text[0];
            return;
        }
        ModuleSource* m = current(line);
        if (m == nullptr) return;
        if (d == ".kind") {
            if (!count(line, t, 1, d)) return;
            std::string k = lower(t[1].text);
            for (auto [name, value] : kKinds)
                if (name == k) {
                    m->kind = value;
                    return;
                }
            if (auto v = number(line, t, 1, 0, 255, "the routine kind"))
                m->kind = static_cast<std::uint8_t>(*v);
        } else if (d == ".params") {
            if (count(line, t, 1, d))
                if (auto v = number(line, t, 1, 0, 255, "the parameter count"))
                    m->params = static_cast<int>(*v);
        } else if (d == ".frame") {
            if (count(line, t, 1, d))
                if (auto v = number(line, t, 1, 0, 32767, "the frame size")) m->frame = static_cast<int>(*v);
        } else if (d == ".literal") {
            if (!phase(line, *m, Phase::literals, ".literal") || !count(line, t, 1, d)) return;
            if (t[1].quote == 0) {
                error(line, ".literal takes a quoted text");
                return;
            }
            // The length is stored in an unsigned 16-bit field in front of the text, and 65535 is
            // the most that it holds.
            if (t[1].text.size() > 65535) {
                error(line, "a literal holds at most 65535 characters");
                return;
            }
            placeLabels(*m, false, m->literals.size());
            m->literals.push_back(t[1].text);
            m->literalLines.push_back(line);
        } else if (d == ".desc") {
            if (!phase(line, *m, Phase::descriptors, ".desc")) return;
            if (t.size() != 4 && t.size() != 7) {
                error(line, ".desc takes a flag, two values and optionally three leading bytes");
                return;
            }
            // Code can refer only to literals and code words through labels. The list is cleared
            // after the error so that the same label is not reported again for a later descriptor
            // or at the end of the module.
            if (!m->pending.empty()) {
                error(line, "a label cannot name a descriptor");
                m->pending.clear();
            }
            Descriptor e;
            auto flag = number(line, t, 1, 0, 255, "the descriptor flag");
            auto v4 = number(line, t, 2, -32768, 65535, "the value at +4");
            auto v6 = number(line, t, 3, -32768, 65535, "the value at +6");
            if (!flag || !v4 || !v6) return;
            e.flag = static_cast<std::uint8_t>(*flag);
            e.v4 = static_cast<std::int32_t>(*v4);
            e.v6 = static_cast<std::int32_t>(*v6);
            // Tokens 1 to 3 are the flag and the two values. With 4 tokens the loop does not run
            // and the lead bytes stay 0; with 7 it reads tokens 4, 5 and 6 into lead[0] to
            // lead[2].
            for (std::size_t k = 0; k + 4 < t.size(); ++k) {
                auto b = number(line, t, 4 + k, 0, 255, "a leading byte");
                if (!b) return;
                e.lead[k] = static_cast<std::uint8_t>(*b);
            }
            m->descriptors.push_back(e);
        } else if (d == ".word") {
            if (!phase(line, *m, Phase::code, ".word")) return;
            if (t.size() < 2) {
                error(line, ".word takes at least one word");
                return;
            }
            // The labels name the first word of the line only. A word further along needs a .word
            // line of its own to be labelled.
            placeLabels(*m, true, m->code.size());
            for (std::size_t k = 1; k < t.size(); ++k) anyWord(line, t[k], *m);
        } else if (d == ".strings") {
            if (!phase(line, *m, Phase::strings, ".strings") || !count(line, t, 1, d)) return;
            if (t[1].text.size() != 3) {
                error(line, "a language code has 3 characters: '" + t[1].text + "'");
                return;
            }
            for (const auto& s : m->sections)
                if (std::equal(s.language.begin(), s.language.end(), t[1].text.begin()))
                    error(line, "language " + t[1].text + " given twice");
            if (m->sections.size() == static_cast<std::size_t>(kMaxLanguageEntries)) {
                error(line, "a module holds at most 9 languages");
                return;
            }
            Section s;
            std::copy_n(t[1].text.begin(), 3, s.language.begin());
            s.line = line;
            // Opens the first block, so that texts can follow at once without a .block line.
            s.blocks.emplace_back();
            m->sections.push_back(std::move(s));
        } else if (d == ".block") {
            if (m->phase != Phase::strings || m->sections.empty()) {
                error(line, ".block belongs to a .strings section");
                return;
            }
            if (!count(line, t, 0, d)) return;
            if (m->sections.back().blocks.back().empty())
                error(line, "a block needs at least one string");
            else
                m->sections.back().blocks.emplace_back();
        } else if (d == ".end") {
            finishModule();
        } else {
            error(line, "unknown directive " + t[0].text);
        }
    }

    void stringLine(int line, const std::vector<Token>& t)
    {
        ModuleSource* m = current(line);
        if (m == nullptr) return;
        if (m->phase != Phase::strings || m->sections.empty()) {
            error(line, "a text outside a .strings section");
            return;
        }
        for (const Token& token : t) {
            if (token.quote == 0) {
                error(line, "a .strings line holds quoted texts only: '" + token.text + "'");
                return;
            }
            m->sections.back().blocks.back().push_back(token.text);
        }
    }

    // An integer operand word: a number or a label.
    void integerWord(int line, const Token& token, ModuleSource& m)
    {
        Word w;
        w.kind = WordKind::integer;
        w.line = line;
        if (token.quote == 0 && isIdentifier(token.text)) {
            w.label = token.text;
        } else if (auto v = token.quote == 0 ? parseInteger(token.text) : std::nullopt;
                   v && *v >= -32768 && *v <= 65535) {
            w.value = static_cast<std::int32_t>(*v);
        } else {
            error(line, "an integer word is a number from -32768 to 65535 or a label: '" + token.text + "'");
            return;
        }
        m.code.push_back(std::move(w));
    }

    // A word of two bytes as they stand: lo:hi, or a number whose low byte
    // comes first.
    void rawWord(int line, const Token& token, ModuleSource& m)
    {
        Word w;
        w.kind = WordKind::raw;
        w.line = line;
        std::string_view s = token.text;
        std::size_t colon = s.find(':');
        if (token.quote == 0 && colon != std::string_view::npos) {
            auto lo = parseInteger(s.substr(0, colon));
            auto hi = parseInteger(s.substr(colon + 1));
            if (!lo || !hi || *lo < 0 || *lo > 255 || *hi < 0 || *hi > 255) {
                error(line, "a byte pair is lo:hi with bytes from 0 to 255: '" + token.text + "'");
                return;
            }
            w.bytes = {static_cast<std::uint8_t>(*lo), static_cast<std::uint8_t>(*hi)};
        } else if (auto v = token.quote == 0 ? parseInteger(s) : std::nullopt;
                   v && *v >= -32768 && *v <= 65535) {
            // The bytes are fixed here and do not follow the byte order of the options, in
            // contrast to integerWord: 0x1234 gives the bytes 34 12 for any order. The conversion
            // to 16 unsigned bits turns -1 into FF FF.
            auto u = static_cast<std::uint16_t>(*v);
            w.bytes = {static_cast<std::uint8_t>(u & 0xFF), static_cast<std::uint8_t>(u >> 8)};
        } else {
            error(line, "a byte word is lo:hi or a number: '" + token.text + "'");
            return;
        }
        m.code.push_back(std::move(w));
    }

    void charsWord(int line, const Token& token, ModuleSource& m)
    {
        // The text size is counted after the escapes and UTF-8 have been decoded, so two accented
        // letters or "\x01\x02" count as 2 characters. Conversion to the module's character code
        // is left to encodeModule.
        if (token.quote == 0 || token.text.size() != 2) {
            error(line, "a character word is a quoted text of 2 characters: '" + token.text + "'");
            return;
        }
        Word w;
        w.kind = WordKind::chars;
        w.line = line;
        w.bytes = {static_cast<std::uint8_t>(token.text[0]), static_cast<std::uint8_t>(token.text[1])};
        m.code.push_back(std::move(w));
    }

    // .word: a byte pair, two characters or an integer word.
    void anyWord(int line, const Token& token, ModuleSource& m)
    {
        if (token.quote != 0)
            charsWord(line, token, m);
        else if (token.text.find(':') != std::string::npos)
            rawWord(line, token, m);
        else
            integerWord(line, token, m);
    }

    // Puts a decimal number into the code as raw words, two bytes to a word, so the byte order
    // does not touch them. The form with # gives the bytes directly and allows any pattern,
    // without a check that it is a valid number.
    void numberWords(int line, const Token& token, ModuleSource& m)
    {
        DbNumber n;
        if (token.quote == 0 && !token.text.empty() && token.text[0] == '#') {
            std::string_view hex = std::string_view(token.text).substr(1);
            bool ok = hex.size() == 2 * kDbNumberBytes;
            for (int k = 0; ok && k < kDbNumberBytes; ++k) {
                unsigned v = 0;
                auto [end, ec] = std::from_chars(hex.data() + 2 * k, hex.data() + 2 * k + 2, v, 16);
                ok = ec == std::errc{} && end == hex.data() + 2 * k + 2;
                n.bytes[k] = static_cast<std::uint8_t>(v);
            }
            if (!ok) {
                error(line, "a number in bytes is # and 20 hexadecimal digits: '" + token.text + "'");
                return;
            }
        } else {
            // Starting from invalid sends a quoted, empty or overlong operand, for which the
            // parser is not called, to the same error as a failed parse. Only an exact result is
            // accepted, so a constant that would have to be rounded is an error and not a silent
            // change of value.
            NumResult r = NumResult::invalid;
            if (token.quote == 0 && !token.text.empty() && token.text.size() < 64)
                s44parsenum(n.bytes, 1, kDbNumberMaxDigits, kDbNumberFloating, token.text, 1,
                            static_cast<int>(token.text.size()), r);
            if (r != NumResult::exact) {
                error(line, "not a number of at most 18 digits: '" + token.text + "'");
                return;
            }
        }
        for (int k = 0; k < kDbNumberBytes; k += 2) {
            Word w;
            w.kind = WordKind::raw;
            w.line = line;
            w.bytes = {n.bytes[k], n.bytes[k + 1]};
            m.code.push_back(std::move(w));
        }
    }

    // A name found in the opcode tables wins; failing that, a plain decimal number from 0 to 255
    // is taken, so an operation can be written by number where it has no name. The search for
    // other characters shuts out signs and the 0x form that parseInteger would accept.
    std::optional<std::uint8_t> opPart(std::string_view part, std::optional<std::uint8_t> byName)
    {
        if (byName) return byName;
        auto v = parseInteger(part);
        if (v && *v >= 0 && *v <= 255 && part.find_first_not_of("0123456789") == std::string_view::npos)
            return static_cast<std::uint8_t>(*v);
        return std::nullopt;
    }

    void instruction(int line, const std::vector<Token>& t)
    {
        ModuleSource* m = current(line);
        if (m == nullptr) return;
        if (!phase(line, *m, Phase::code, "an instruction")) return;
        const std::string& mnemonic = t[0].text;
        // The split is at the first dot. A mnemonic that begins with a dot never gets here,
        // because line sends it to directive.
        std::size_t dot = mnemonic.find('.');
        if (dot == std::string::npos) {
            error(line, "an instruction is GROUP.SUBOP: '" + mnemonic + "'");
            return;
        }
        std::string groupText = lower(mnemonic.substr(0, dot));
        std::string subText = lower(mnemonic.substr(dot + 1));
        auto group = opPart(groupText, opGroupByName(groupText));
        if (!group) {
            error(line, "unknown instruction group '" + groupText + "'");
            return;
        }
        // Sub-operation names are looked up within the group, so the group has to be resolved
        // first.
        auto subop = opPart(subText, opSubOpByName(*group, subText));
        if (!subop) {
            error(line, "unknown sub-operation '" + subText + "' of group " + std::to_string(*group));
            return;
        }
        const std::string what = mnemonic;
        using L = OperandLayout;
        OperandLayout layout = opOperandLayout(*group, *subop);
        if (layout == L::unknown) {
            error(line, what + ": the loader cannot place this instruction (group " + std::to_string(*group) +
                            " sub-operation " + std::to_string(*subop) + ")");
            return;
        }
        if (*group == opGroup(OpGroup::TypeTest) && (*subop < kFirstTypeTest || *subop > kLastTypeTest)) {
            error(line, what + ": no such type test (sub-operations " + std::to_string(kFirstTypeTest) +
                            " to " + std::to_string(kLastTypeTest) + ")");
            return;
        }
        // Labels are placed only after the checks of the instruction have passed, and before its
        // head word is added, so a jump to the label lands on the instruction and not on an
        // operand.
        placeLabels(*m, true, m->code.size());
        Word head;
        head.kind = WordKind::instruction;
        head.line = line;
        head.bytes = {*group, *subop};
        m->code.push_back(head);
        switch (layout) {
        case L::none: count(line, t, 0, what); break;
        case L::int1:
        case L::target:
        case L::literal:
            if (count(line, t, 1, what)) integerWord(line, t[1], *m);
            break;
        case L::int2:
            if (count(line, t, 2, what)) {
                integerWord(line, t[1], *m);
                integerWord(line, t[2], *m);
            }
            break;
        case L::number:
            if (count(line, t, 1, what)) numberWords(line, t[1], *m);
            break;
        case L::chars:
            if (count(line, t, 1, what)) charsWord(line, t[1], *m);
            break;
        case L::countList: {
            if (t.size() < 2) {
                count(line, t, 1, what);
                break;
            }
            auto n = number(line, t, 1, 0, 32767, "the count");
            if (!n) break;
            // The count is itself the first operand and is written to the code too, hence the + 1:
            // a count of 3 needs four operands, the 3 and the three words after it.
            if (!count(line, t, static_cast<std::size_t>(*n) + 1, what + " with count " + std::to_string(*n)))
                break;
            for (std::size_t k = 1; k < t.size(); ++k) integerWord(line, t[k], *m);
            break;
        }
        case L::text:
            if (count(line, t, 3, what)) {
                integerWord(line, t[1], *m);
                integerWord(line, t[2], *m);
                rawWord(line, t[3], *m);
            }
            break;
        case L::field: {
            if (t.size() != 4 && t.size() != 5) {
                error(line, what + " takes 3 byte words, and a fourth integer word with layout flag 0x04");
                break;
            }
            std::size_t first = m->code.size();
            for (std::size_t k = 1; k <= 3; ++k) rawWord(line, t[k], *m);
            // rawWord adds nothing when it reports an error, so fewer than three new words means
            // that one was refused. Stopping here keeps the next line from reading an attribute
            // byte that is missing or belongs to another operand.
            if (m->code.size() != first + 3) break;
            std::uint8_t attr = m->code[first].bytes[0];
            // The first byte of the first word decides on the fourth word: it is needed when that
            // byte is 128 or more, or when it has the piece flag. The number of operands must
            // agree exactly, since a word too many or too few would shift the instructions after
            // it.
            bool piece = attr >= 128 || (attr & kFieldPieceFlag) != 0;
            if (piece != (t.size() == 5)) {
                error(line, what + (piece ? " with layout flag 0x04 needs its fourth word"
                                          : " without layout flag 0x04 takes no fourth word"));
                break;
            }
            if (piece) integerWord(line, t[4], *m);
            break;
        }
        case L::menu:
            // The item words and blocks follow as .word lines and instructions.
            if (count(line, t, 1, what)) integerWord(line, t[1], *m);
            break;
        case L::unknown: break;
        }
    }

    void finishModule()
    {
        if (!module_) return;
        ModuleSource& m = *module_;
        for (auto& [name, line] : m.pending) error(line, "label '" + name + "' names no item");
        m.pending.clear();
        // This has to wait for the end of the module, because a label may be defined after the
        // line that uses it. encodeModule looks labels up with at() and depends on this check.
        for (const Word& w : m.code)
            if (!w.label.empty() && m.labels.count(w.label) == 0)
                error(w.line, "undefined label '" + w.label + "'");
        // Words from .word lines do not count, since they are data as far as the assembler can
        // tell; at least one real instruction is required.
        bool hasInstruction = std::any_of(m.code.begin(), m.code.end(),
                                          [](const Word& w) { return w.kind == WordKind::instruction; });
        if (!hasInstruction) error(m.line, "module has no instructions");
        // A lone empty block means that no text was given at all. An empty block after others
        // comes from a trailing .block and is allowed here; encodeModule leaves it out.
        for (const auto& s : m.sections)
            if (s.blocks.back().empty() && s.blocks.size() == 1)
                error(s.line, "a string table needs at least one string");
        modules_.push_back(std::move(m));
        module_.reset();
    }

    // Byte positions within the code part.
    struct Layout {
        std::size_t literalBytes = 0;       // the literal area, a multiple of 8
        std::size_t codeStart = 0;          // bytes before the first instruction
        std::vector<std::size_t> literalAt; // 0-based offset of each literal's length
    };

    Layout layoutOf(const ModuleSource& m)
    {
        Layout l;
        std::size_t p = 0;
        for (const auto& text : m.literals) {
            l.literalAt.push_back(p);
            // Two bytes of length, the text, and a padding byte after an odd text so that the next
            // length starts at an even offset. With the literals "abc" and "ab", the first takes 2
            // + 3 + 1 = 6 bytes, the second starts at 6 and ends at 10, and the area is rounded up
            // to 16 bytes.
            p += 2 + text.size() + (text.size() & 1);
        }
        l.literalBytes = (p + 7) / 8 * 8;
        l.codeStart = l.literalBytes + 8 * m.descriptors.size();
        return l;
    }

    // Builds the image as header, language entries, body and string tables, then loads it back.
    // The body holds literals, descriptors and code in that order. Sizes are computed first so
    // that positions can be written in one go. On an error nothing is added to result_.modules.
    void encodeModule(const ModuleSource& m)
    {
        const std::uint8_t order = options_.byteOrder;
        static const CodeTables tables{};
        const auto& a2e = tables.table[CodeTables::kAsciiToEbcdic];
        auto text = [&](std::uint8_t c) { return options_.ebcdic ? a2e[c] : c; };

        Layout l = layoutOf(m);
        // The header stores the literal area in units of 8 bytes, and the limit is 32767 units:
        // 32767 * 8 = 262136.
        if (l.literalBytes / 8 > 32767) {
            error(m.line, "the literal area is larger than 262136 bytes");
            return;
        }
        const std::size_t codeLength = l.codeStart + 2 * m.code.size();
        const std::size_t firstWord = l.codeStart / 2; // words before the first instruction

        std::vector<std::uint8_t> body(codeLength, 0);
        for (std::size_t k = 0; k < m.literals.size(); ++k) {
            const auto& s = m.literals[k];
            std::size_t p = l.literalAt[k];
            // The double cast keeps the bit pattern of lengths above 32767: 40000 is handed on as
            // -25536, which has the same 16 bits. The length counts the text without its padding
            // byte, which stays 0 from the initial fill.
            d91putint2(body, p, order, static_cast<std::int16_t>(static_cast<std::uint16_t>(s.size())));
            for (std::size_t i = 0; i < s.size(); ++i)
                body[p + 2 + i] = text(static_cast<std::uint8_t>(s[i]));
        }
        for (std::size_t k = 0; k < m.descriptors.size(); ++k) {
            const Descriptor& e = m.descriptors[k];
            std::size_t p = l.literalBytes + 8 * k;
            std::copy(e.lead.begin(), e.lead.end(), body.begin() + static_cast<std::ptrdiff_t>(p));
            body[p + 3] = e.flag;
            // The value at +4 is an integer only when the flag is 0; else its
            // bytes stand as in this machine.
            d91putint2(body, p + 4, e.flag == 0 ? order : kMachineByteOrder, static_cast<std::int16_t>(e.v4));
            d91putint2(body, p + 6, order, static_cast<std::int16_t>(e.v6));
        }
        bool ok = true;
        for (std::size_t k = 0; k < m.code.size(); ++k) {
            const Word& w = m.code[k];
            std::size_t p = l.codeStart + 2 * k;
            switch (w.kind) {
            case WordKind::instruction:
            case WordKind::raw:
                body[p] = w.bytes[0];
                body[p + 1] = w.bytes[1];
                break;
            case WordKind::chars:
                body[p] = text(w.bytes[0]);
                body[p + 1] = text(w.bytes[1]);
                break;
            case WordKind::integer: {
                std::int32_t v = w.value;
                if (!w.label.empty()) {
                    const Label& target = m.labels.at(w.label); // checked when the module ended
                    // Positions count from 1, code labels in words from the start of the body and
                    // literal labels in bytes. With 16 bytes of literals and one descriptor, the
                    // code starts at byte 24, so firstWord is 12 and a label on the first
                    // instruction becomes 13. A literal at offset 6 becomes 7, the position of its
                    // length field.
                    v = static_cast<std::int32_t>(target.code ? firstWord + target.index + 1
                                                              : l.literalAt[target.index] + 1);
                    // A position must fit a positive 16-bit integer. The literal area may be
                    // larger than that, so a literal far back can exist without being reachable by
                    // label. The break leaves only the switch, and the loop goes on to report
                    // further labels before ok ends the encoding.
                    if (v > 32767) {
                        error(w.line, "label '" + w.label + "' lies beyond position 32767");
                        ok = false;
                        break;
                    }
                }
                d91putint2(body, p, order, static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
                break;
            }
            }
        }
        if (!ok) return;

        // String tables, one section per language.
        std::vector<std::vector<std::uint8_t>> sections;
        for (const auto& s : m.sections) {
            std::vector<std::uint8_t> bytes;
            for (const auto& block : s.blocks) {
                // An empty block would be written as the count 0, which marks the end of the
                // table, so it must be skipped.
                if (block.empty()) continue;
                std::size_t c = block.size();
                // A block is its count, c + 1 positions and then the texts. The count and
                // positions take 2 + 2 * (c + 1) = 2c + 4 bytes, so the first text stands at
                // position 2c + 5, counted from 1. For "ab" and "cde", c is 2, the positions are
                // 9, 11 and 14, and the size is 8 + 5 = 13 bytes, padded to 14.
                std::size_t e = 2 * c + 5;
                std::size_t size = e - 1;
                for (const auto& str : block) size += str.size();
                // The last position written is size + 1, one past the final text, and it has to
                // fit an unsigned 16-bit field. The count is held to the positive signed range.
                if (c > 32767 || size + 1 > 65535) {
                    error(s.line, "a string block is larger than 65534 bytes");
                    return;
                }
                std::size_t b = bytes.size();
                bytes.resize(b + size + (size % 2), 0);
                d91putint2(bytes, b, order, static_cast<std::int16_t>(c));
                for (std::size_t i = 0; i < c; ++i) {
                    d91putint2(bytes, b + 2 + 2 * i, order,
                               static_cast<std::int16_t>(static_cast<std::uint16_t>(e)));
                    for (std::size_t j = 0; j < block[i].size(); ++j)
                        bytes[b + e - 1 + j] = text(static_cast<std::uint8_t>(block[i][j]));
                    e += block[i].size();
                }
                // The extra position marks the end of the last string, so the length of any string
                // is the next position minus its own.
                d91putint2(bytes, b + 2 + 2 * c, order,
                           static_cast<std::int16_t>(static_cast<std::uint16_t>(e)));
            }
            bytes.resize(bytes.size() + 2, 0); // the count 0 that ends the table
            sections.push_back(std::move(bytes));
        }

        const std::size_t n = sections.size();
        std::vector<std::uint8_t> image(kModuleHeaderBytes + kLanguageEntryBytes * n, 0);
        // The numbers in the header are written in the module's own byte order, while byte 21
        // names that order in a single byte that needs no swapping.
        d91putint4(image, 0, order, static_cast<std::int32_t>(codeLength));
        image[4] = kModuleFormat;
        image[5] = static_cast<std::uint8_t>(m.params);
        d91putint2(image, 6, order, static_cast<std::int16_t>(m.frame));
        d91putint4(image, 12, order, static_cast<std::int32_t>(l.literalBytes / 8));
        d91putint4(image, 16, order, static_cast<std::int32_t>(firstWord));
        image[20] = options_.ebcdic ? a2e['E'] : static_cast<std::uint8_t>(kAsciiCharCode);
        image[21] = order;
        image[24] = static_cast<std::uint8_t>(n);
        image[25] = m.kind;
        // Table positions count from 1 at the start of the body, not of the image, so the header
        // and language entries are left out. With a body of 44 bytes the first table is at 45, and
        // if it takes 20 bytes the second is at 65. The tables must be appended below in the same
        // order as their entries.
        std::size_t start = codeLength + 1;
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t p = kModuleHeaderBytes + kLanguageEntryBytes * k;
            d91putint4(image, p, order, static_cast<std::int32_t>(start));
            for (int i = 0; i < 3; ++i)
                image[p + 4 + i] = text(static_cast<std::uint8_t>(m.sections[k].language[i]));
            start += sections[k].size();
        }
        image.insert(image.end(), body.begin(), body.end());
        for (const auto& s : sections) image.insert(image.end(), s.begin(), s.end());

        // Load it back for every language: the loader's check of the code
        // names the word that it cannot place.
        Module out;
        out.owner = m.owner;
        out.program = m.program;
        out.module = m.module;
        // A module without string tables is still loaded once, with a blank language, so its code
        // is checked as well.
        const std::size_t tries = std::max<std::size_t>(n, 1);
        for (std::size_t k = 0; k < tries; ++k) {
            std::array<char, 3> language{' ', ' ', ' '};
            if (n > 0) language = m.sections[k].language;
            std::vector<std::uint8_t> room;
            // The loader asks for its space through this callback. The span refers to room, which
            // is declared outside the lambda so that it lives until the load has finished.
            CodeReserve reserve = [&room](std::int32_t length, std::span<std::uint8_t>& span) {
                room.assign(static_cast<std::size_t>(length), 0);
                span = room;
                return kLoadOk;
            };
            ModuleHeader header;
            ModulePlacement placement;
            CodeFault fault;
            int status =
                d91loadimage(image, language, d91ebcdictoascii(nullptr), reserve, header, placement, fault);
            if (status != kLoadOk) {
                int line = m.line;
                // The word in the fault counts from 1 over the whole body, so the words of
                // literals and descriptors are taken off first. With firstWord 12, fault word 13
                // is index 0 in m.code. A word outside the code cannot be traced to an operand,
                // and the error then goes to the .strings line if the reason speaks of a string,
                // else to the .module line.
                if (fault.word > 0 && static_cast<std::size_t>(fault.word) > firstWord &&
                    static_cast<std::size_t>(fault.word) - firstWord <= m.code.size())
                    line = m.code[static_cast<std::size_t>(fault.word) - firstWord - 1].line;
                else if (n > 0 && fault.word == 0 && fault.reason.find("string") != std::string_view::npos)
                    line = m.sections[k].line;
                error(line, "the module does not load (" + std::to_string(status) +
                                "): " + std::string(fault.reason.empty() ? "bad module" : fault.reason));
                return;
            }
            // The placed length can differ from one language to another, so the largest is kept.
            // finishFile adds these up when the source gives no code size.
            out.largestPlaced = std::max<std::int64_t>(out.largestPlaced, placement.placedLength);
        }
        out.image = std::move(image);
        result_.modules.push_back(std::move(out));
    }

    void finishFile()
    {
        // codeFile writes the number of modules with 4 digits.
        if (result_.modules.size() > 9999) {
            error(0, "a code file holds at most 9999 modules");
            return;
        }
        // Without a .start the first module of the source becomes the start module. Index 0 exists
        // here, because run has already stopped on an empty source or a failed encoding.
        if (startLine_ == 0) {
            result_.startOwner = result_.modules[0].owner;
            result_.startProgram = result_.modules[0].program;
            result_.startModule = result_.modules[0].module;
        } else if (std::none_of(result_.modules.begin(), result_.modules.end(), [&](const Module& mod) {
                       return mod.owner == result_.startOwner && mod.program == result_.startProgram &&
                              mod.module == result_.startModule;
                   })) {
            error(startLine_, "the start module is not one of the file's modules");
            return;
        }
        // .codesize accepts nothing below 0, so a negative value means that it was not given. A
        // size given in the source is kept as it stands and is not compared with the sum.
        if (result_.codeSize < 0) {
            std::int64_t sum = 0;
            for (const auto& mod : result_.modules) sum += mod.largestPlaced;
            result_.codeSize = sum;
        }
        if (result_.codeSize > kMaxDigits10) error(0, "the code size does not fit 10 digits");
    }

    const Options& options_;
    Result& result_;
    std::optional<ModuleSource> module_;
    std::vector<ModuleSource> modules_;
    int startLine_ = 0;
};

// Pads with zeros on the left: 42 with width 4 gives 0042. The value must not be negative or
// longer than the width, because the number of zeros is an unsigned difference and would wrap
// around.
void putDigits(std::vector<std::uint8_t>& out, std::int64_t value, int width)
{
    std::string digits = std::to_string(value);
    out.insert(out.end(), static_cast<std::size_t>(width) - digits.size(), '0');
    out.insert(out.end(), digits.begin(), digits.end());
}

void putName(std::vector<std::uint8_t>& out, const std::array<char, 18>& name)
{
    out.insert(out.end(), name.begin(), name.end());
}

} // namespace

Result assemble(std::string_view source, const Options& options)
{
    Result result;
    Assembler(options, result).run(source);
    // Modules encoded before a later one failed are dropped, so a result holds either errors or a
    // complete set of modules, not both.
    if (!result.errors.empty()) result.modules.clear();
    std::stable_sort(result.errors.begin(), result.errors.end(),
                     [](const Error& a, const Error& b) { return a.line < b.line; });
    return result;
}

// Expects a result without errors, since the field widths rely on the limits that finishFile
// checked. The file begins with 1 + 10 + 10 + 4 + 3 * 18 = 79 bytes, followed by the modules, each
// with its three names, its image length in 10 digits and the image itself. The numbers here are
// digits in text form, so the byte order and character code options affect only the images.
std::vector<std::uint8_t> codeFile(const Result& result)
{
    std::vector<std::uint8_t> out;
    out.push_back(static_cast<std::uint8_t>(result.flag));
    putDigits(out, result.codeSize, 10);
    putDigits(out, result.dataSize, 10);
    putDigits(out, static_cast<std::int64_t>(result.modules.size()), 4);
    putName(out, result.startOwner);
    putName(out, result.startProgram);
    putName(out, result.startModule);
    for (const auto& m : result.modules) {
        putName(out, m.owner);
        putName(out, m.program);
        putName(out, m.module);
        putDigits(out, static_cast<std::int64_t>(m.image.size()), 10);
        out.insert(out.end(), m.image.begin(), m.image.end());
    }
    return out;
}

} // namespace tasm
