// The instruction set of compiled modules as data: the names of the
// instruction groups and of their sub-operations, and the layout of the
// operand words that follow each instruction word. The assembler, the module
// loader's code conversion and check, and any listing of code share it.
//
// An instruction word holds the group in its low byte and the sub-operation
// in its high byte; in a module image its two bytes stand in that order
// whatever the module's byte order, so it is never swapped.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// What follows an instruction word in the code.
enum class OperandLayout : std::uint8_t {
    none,      // no operand words
    int1,      // one integer word
    int2,      // two integer words
    target,    // one integer word: a module word index the code jumps to
    literal,   // one integer word: 1-based module byte position of an inline literal
    number,    // five words holding a DbNumber, copied as bytes
    chars,     // one word of two characters (low byte first)
    countList, // a count word and that many integer words
    text,      // three words: two integers, then a word of two bytes (layout text)
    field,     // layout field: three words of byte pairs, a fourth integer word
               // when bit 0x04 of the first word's low byte is set
    menu,      // a menu definition: counts, flag words and code blocks
    unknown,   // not a valid instruction: the code cannot be converted
};

struct GroupName {
    std::uint8_t group;
    std::string_view name;
};

struct SubOpName {
    std::uint8_t group;
    std::uint8_t subop;
    std::string_view name;
};

// Names of the instruction groups, after the handlers that serve them.
inline constexpr std::array kGroupNames{
    GroupName{0, "load"},     GroupName{1, "slot"},     GroupName{2, "arith"},
    GroupName{3, "numfunc"},  GroupName{4, "logic"},    GroupName{5, "compare"},
    GroupName{6, "strfunc"},  GroupName{7, "datetime"}, GroupName{8, "control"},
    GroupName{9, "store"},    GroupName{10, "array"},   GroupName{11, "typetest"},
    GroupName{12, "file"},    GroupName{15, "call"},    GroupName{16, "release"},
    GroupName{17, "sql"},     GroupName{18, "stmt"},    GroupName{19, "jump"},
    GroupName{20, "fieldop"}, GroupName{21, "form21"},  GroupName{22, "formopt"},
    GroupName{23, "formctl"}, GroupName{24, "display"}, GroupName{25, "formprint"},
    GroupName{26, "pick"},    GroupName{27, "block"},   GroupName{28, "fieldquery"},
    GroupName{30, "layout"},  GroupName{31, "menu"},    GroupName{100, "syscall"},
};

// Names of sub-operations; the others are written by number.
inline constexpr std::array kSubOpNames{
    // group 0: operand pushes
    SubOpName{0, 1, "ref"},
    SubOpName{0, 2, "refelem"},
    SubOpName{0, 3, "refrange"},
    SubOpName{0, 4, "lit"},
    SubOpName{0, 5, "int"},
    SubOpName{0, 6, "null"},
    SubOpName{0, 7, "number"},
    SubOpName{0, 8, "slot"},
    SubOpName{0, 9, "chars"},
    SubOpName{0, 10, "int10"},
    SubOpName{0, 11, "int2"},
    SubOpName{0, 12, "sysvalue"},
    SubOpName{0, 13, "keyname"},
    SubOpName{0, 14, "marker"},
    SubOpName{0, 16, "true"},
    SubOpName{0, 17, "string"},
    SubOpName{0, 18, "var"},
    SubOpName{0, 19, "elem"},
    // group 1: special value slots and the reference register
    SubOpName{1, 1, "set"},
    SubOpName{1, 2, "clear"},
    SubOpName{1, 3, "incr"},
    SubOpName{1, 4, "refreg"},
    // group 2: arithmetic
    SubOpName{2, 1, "add"},
    SubOpName{2, 2, "sub"},
    SubOpName{2, 3, "mul"},
    SubOpName{2, 4, "div"},
    SubOpName{2, 5, "mod"},
    SubOpName{2, 6, "idiv"},
    // group 3: numeric functions
    SubOpName{3, 1, "neg"},
    SubOpName{3, 2, "abs"},
    SubOpName{3, 3, "round"},
    SubOpName{3, 4, "trunc"},
    SubOpName{3, 5, "square"},
    SubOpName{3, 6, "sin"},
    SubOpName{3, 7, "cos"},
    SubOpName{3, 8, "atan"},
    SubOpName{3, 9, "exp"},
    SubOpName{3, 10, "ln"},
    SubOpName{3, 11, "sqrt"},
    SubOpName{3, 12, "min"},
    SubOpName{3, 13, "max"},
    SubOpName{3, 14, "avg"},
    SubOpName{3, 15, "sign"},
    // group 4: logic
    SubOpName{4, 1, "not"},
    SubOpName{4, 2, "and"},
    SubOpName{4, 3, "or"},
    // group 5: comparisons
    SubOpName{5, 1, "eq"},
    SubOpName{5, 2, "ne"},
    SubOpName{5, 3, "gt"},
    SubOpName{5, 4, "ge"},
    SubOpName{5, 5, "lt"},
    SubOpName{5, 6, "le"},
    // group 6: string built-ins
    SubOpName{6, 1, "concat"},
    SubOpName{6, 2, "length"},
    SubOpName{6, 3, "lower"},
    SubOpName{6, 4, "upper"},
    SubOpName{6, 5, "substr"},
    SubOpName{6, 6, "replace"},
    SubOpName{6, 7, "index"},
    SubOpName{6, 8, "hex"},
    SubOpName{6, 9, "maskprog"},
    SubOpName{6, 10, "trim"},
    SubOpName{6, 11, "fill"},
    SubOpName{6, 12, "ord"},
    SubOpName{6, 13, "chr"},
    SubOpName{6, 14, "like"},
    SubOpName{6, 15, "likeesc"},
    SubOpName{6, 16, "span"},
    SubOpName{6, 17, "break"},
    SubOpName{6, 18, "split"},
    SubOpName{6, 19, "justify"},
    SubOpName{6, 20, "trimmode"},
    SubOpName{6, 21, "splitall"},
    SubOpName{6, 22, "masktext"},
    SubOpName{6, 23, "append"},
    SubOpName{6, 24, "concatn"},
    // group 7: dates, times and the stopwatch
    SubOpName{7, 1, "time"},
    SubOpName{7, 2, "timediff"},
    SubOpName{7, 3, "timeadd"},
    SubOpName{7, 4, "timesub"},
    SubOpName{7, 5, "timeparts"},
    SubOpName{7, 6, "date"},
    SubOpName{7, 7, "daysbetween"},
    SubOpName{7, 8, "dayadd"},
    SubOpName{7, 9, "daysub"},
    SubOpName{7, 10, "weekday"},
    SubOpName{7, 11, "dayofyear"},
    SubOpName{7, 12, "week"},
    SubOpName{7, 13, "watchstart"},
    SubOpName{7, 14, "watchstop"},
    // group 8: control
    SubOpName{8, 1, "try"},
    SubOpName{8, 2, "tryend"},
    SubOpName{8, 13, "iftruepopped"},
    SubOpName{8, 14, "iffalsepopped"},
    SubOpName{8, 15, "jumppopped"},
    SubOpName{8, 16, "exec"},
    SubOpName{8, 17, "stop"},
    SubOpName{8, 18, "endblock"},
    SubOpName{8, 19, "return"},
    SubOpName{8, 20, "counters"},
    SubOpName{8, 21, "counterstart"},
    SubOpName{8, 22, "countdown"},
    SubOpName{8, 23, "counterreset"},
    SubOpName{8, 25, "iftrue"},
    SubOpName{8, 26, "iffalse"},
    SubOpName{8, 27, "jump"},
    SubOpName{8, 28, "exec28"},
    SubOpName{8, 29, "exec29"},
    SubOpName{8, 30, "exec30"},
    // group 9: stores and stack operations
    SubOpName{9, 1, "deref"},
    SubOpName{9, 2, "storerange"},
    SubOpName{9, 3, "copyrange"},
    SubOpName{9, 4, "dup"},
    SubOpName{9, 5, "drop"},
    SubOpName{9, 6, "dup2"},
    SubOpName{9, 7, "ref"},
    SubOpName{9, 8, "dropn"},
    SubOpName{9, 9, "var"},
    SubOpName{9, 10, "elem"},
    SubOpName{9, 11, "storearray"},
    // group 10: array search and sort
    SubOpName{10, 1, "findeq"},
    SubOpName{10, 2, "findne"},
    SubOpName{10, 3, "sortasc"},
    SubOpName{10, 4, "sortdesc"},
    // group 11: type tests
    SubOpName{11, 1, "fieldflag"},
    SubOpName{11, 2, "alpha"},
    SubOpName{11, 3, "numeric"},
    SubOpName{11, 4, "blank"},
    SubOpName{11, 5, "null"},
    SubOpName{11, 6, "validtime"},
    SubOpName{11, 7, "validdate"},
    SubOpName{11, 8, "fixed"},
    SubOpName{11, 9, "dbcs"},
    // group 12: file statements
    SubOpName{12, 1, "write"},
    SubOpName{12, 2, "read"},
    SubOpName{12, 3, "eof"},
    SubOpName{12, 4, "open"},
    SubOpName{12, 5, "close"},
    SubOpName{12, 6, "delete"},
    // group 15: calls
    SubOpName{15, 1, "argref"},
    SubOpName{15, 3, "argval"},
    SubOpName{15, 4, "begin"},
    SubOpName{15, 5, "begin5"},
    SubOpName{15, 6, "proc"},
    SubOpName{15, 7, "form"},
    SubOpName{15, 8, "libfunc"},
    SubOpName{15, 9, "form7"},
    SubOpName{15, 11, "formbuf"},
    SubOpName{15, 12, "procext"},
    SubOpName{15, 13, "formext"},
    SubOpName{15, 14, "formextbuf"},
    SubOpName{15, 15, "switchproc"},
    SubOpName{15, 16, "switchform"},
    SubOpName{15, 17, "uselib"},
    SubOpName{15, 18, "sqlblock"},
    SubOpName{15, 19, "form7ext"},
    SubOpName{15, 20, "kind13"},
    SubOpName{15, 21, "kind13ext"},
    // group 16
    SubOpName{16, 7, "drop1"},
    SubOpName{16, 9, "drop2"},
    // group 18: statements of the second dispatcher
    SubOpName{18, 1, "getparam"},
    SubOpName{18, 2, "setparam"},
    SubOpName{18, 3, "report"},
    SubOpName{18, 4, "edit"},
    SubOpName{18, 5, "winwrite"},
    SubOpName{18, 6, "winread"},
    SubOpName{18, 8, "query"},
    SubOpName{18, 9, "edittwo"},
    SubOpName{18, 10, "msgslot10"},
    SubOpName{18, 11, "msgslot11"},
    SubOpName{18, 12, "set"},
    SubOpName{18, 13, "msgslot13"},
    SubOpName{18, 14, "msgslot14"},
    SubOpName{18, 15, "set1"},
    SubOpName{18, 16, "tracewrite"},
    SubOpName{18, 17, "traceopen"},
    SubOpName{18, 18, "setdatetime"},
    // group 19: jumps and literal pushes of the loop
    SubOpName{19, 1, "go"},
    SubOpName{19, 2, "iftrue"},
    SubOpName{19, 3, "iffalse"},
    SubOpName{19, 4, "null"},
    SubOpName{19, 5, "int"},
    SubOpName{19, 6, "int2"},
    // group 23: form control
    SubOpName{23, 1, "autoscroll"},
    SubOpName{23, 2, "cleanup"},
    SubOpName{23, 3, "reset"},
    SubOpName{23, 4, "keyswap"},
    SubOpName{23, 5, "scrollkey"},
    SubOpName{23, 6, "formmode"},
    SubOpName{23, 7, "up"},
    SubOpName{23, 8, "down"},
    SubOpName{23, 9, "left"},
    SubOpName{23, 10, "right"},
    SubOpName{23, 11, "nop"},
    // group 27: nested blocks
    SubOpName{27, 1, "nested"},
    SubOpName{27, 2, "run"},
    SubOpName{27, 3, "rerun"},
    SubOpName{27, 4, "sub"},
    SubOpName{27, 5, "redisplay"},
    SubOpName{27, 6, "subpopped"},
    SubOpName{27, 7, "fieldroutine"},
    // group 28: field-table queries
    SubOpName{28, 2, "shown"},
    SubOpName{28, 3, "hasinput"},
    SubOpName{28, 4, "cursorin"},
    SubOpName{28, 5, "cursorat"},
    SubOpName{28, 6, "optionfield"},
    // group 30: layout
    SubOpName{30, 1, "text"},
    SubOpName{30, 2, "field"},
    SubOpName{30, 3, "pooltext"},
    SubOpName{30, 4, "string"},
    // group 31: action bar and menus
    SubOpName{31, 1, "check"},
    SubOpName{31, 2, "def"},
    SubOpName{31, 3, "items"},
    SubOpName{31, 5, "defoffset"},
    SubOpName{31, 7, "interact"},
    SubOpName{31, 8, "barpos"},
    SubOpName{31, 9, "load"},
    SubOpName{31, 10, "brackets"},
    SubOpName{31, 11, "barcolumn"},
    SubOpName{31, 12, "spread"},
    SubOpName{31, 13, "cleartexts"},
    SubOpName{31, 14, "run"},
    // group 100: system calls by system-call group
    SubOpName{100, 1, "group1"},
    SubOpName{100, 20, "files"},
    SubOpName{100, 21, "group21"},
    SubOpName{100, 22, "saverestore"},
    SubOpName{100, 23, "namedhandles"},
    SubOpName{100, 24, "settings"},
    SubOpName{100, 25, "dict"},
    SubOpName{100, 26, "datetimemask"},
    SubOpName{100, 27, "edittext"},
    SubOpName{100, 30, "mask"},
    SubOpName{100, 40, "request500"},
    SubOpName{100, 41, "misc"},
};

constexpr std::optional<std::uint8_t> opGroupByName(std::string_view name)
{
    for (const auto& g : kGroupNames)
        if (g.name == name) return g.group;
    return std::nullopt;
}

constexpr std::string_view opGroupName(int group)
{
    for (const auto& g : kGroupNames)
        if (g.group == group) return g.name;
    return {};
}

constexpr std::optional<std::uint8_t> opSubOpByName(int group, std::string_view name)
{
    for (const auto& s : kSubOpNames)
        if (s.group == group && s.name == name) return s.subop;
    return std::nullopt;
}

constexpr std::string_view opSubOpName(int group, int subop)
{
    for (const auto& s : kSubOpNames)
        if (s.group == group && s.subop == subop) return s.name;
    return {};
}

// The operand words of an instruction, as the code conversion of a loaded
// module walks them.
constexpr OperandLayout opOperandLayout(int group, int subop)
{
    using L = OperandLayout;
    switch (group) {
    case 0:
        switch (subop) {
        case 4: return L::literal;
        case 6:
        case 16: return L::none;
        case 7: return L::number;
        case 9: return L::chars;
        case 11: return L::int2;
        case 15: return L::unknown;
        default: return subop > 19 ? L::unknown : L::int1;
        }
    case 8:
        switch (subop) {
        case 1:
        case 25:
        case 26:
        case 27: return L::target;
        default: return L::none;
        }
    case 9: return subop == 9 || subop == 10 ? L::int1 : L::none;
    case 19:
        switch (subop) {
        case 1:
        case 2:
        case 3: return L::target;
        case 4: return L::none;
        case 6: return L::int2;
        default: return L::int1;
        }
    case 20: return subop == 26 || subop == 28 ? L::countList : L::none;
    case 27: return subop == 4 ? L::target : L::none;
    case 30:
        switch (subop) {
        case 1:
        case 4: return L::text;
        case 2: return L::field;
        case 3: return L::int2;
        default: return L::unknown;
        }
    case 31:
        switch (subop) {
        case 2: return L::int1;
        case 3: return L::menu;
        default: return L::none;
        }
    case 100: return L::int2;
    default: return L::none;
    }
}

// Number of operand words of a fixed layout; -1 for the layouts whose length
// depends on the words themselves (count lists, fields, menus) or unknown.
constexpr int opFixedOperandCount(OperandLayout layout)
{
    using L = OperandLayout;
    switch (layout) {
    case L::none: return 0;
    case L::int1:
    case L::target:
    case L::literal:
    case L::chars: return 1;
    case L::int2: return 2;
    case L::text: return 3;
    case L::number: return 5;
    default: return -1;
    }
}

// Layout flag of a field instruction that adds the fourth operand word.
inline constexpr std::uint8_t kFieldPieceFlag = 0x04;
