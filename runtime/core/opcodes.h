// The instruction set of compiled modules as data: ONE table that gives
// every instruction its group, sub-operation, name, operand layout and a
// one-line meaning (TALMA_INSTRUCTIONS), beside the table of the groups
// with the layout of their sub-operations that the table does not name
// (TALMA_INSTRUCTION_GROUPS). From them come the names the code uses:
// `OpGroup` (OpGroup::Call is group 15) and `Op`, whose value is the
// instruction word (Op::CallArgRef is group 15, sub-operation 1), with
// opSub(Op::CallArgRef) the sub-operation for a handler's switch. The
// interpreter loop and the handlers, the loader's code conversion and check
// (vdg91), talma-asm and any listing of code all use them.
//
// An instruction word holds the group in its low byte and the sub-operation
// in its high byte; in a module image its two bytes stand in that order
// whatever the module's byte order, so it is never swapped.
//
// A name "" is an instruction that the assembler writes by number only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// What follows an instruction word in the code.
enum class OperandLayout : std::uint8_t {
    // Being first, this has the value 0, so value-initialised storage of this type reads as "no
    // operands". It also serves as the answer for groups that no table lists: such an instruction
    // is walked as its single word, where `unknown` means that it cannot be walked at all.
    none,      // no operand words
    // A plain integer with no meaning for the walk over the code. When the word is a position in
    // the module, `target` or `literal` is used instead, so that whoever converts or lists the
    // code can tell positions from values.
    int1,      // one integer word
    // Two independent integers, so the instruction takes three words in all, its own word
    // included. This is also the group layout of the system calls, so a sub-operation of group 100
    // without a row of its own, such as 2, is walked this way too.
    int2,      // two integer words
    // Counts words, not bytes, unlike `literal`. Only jumps that carry their destination in the
    // code have this layout. The popped forms, such as Op::ControlJumpPopped, take the destination
    // from the stack and have the layout `none`, so a walk over the operand words does not see
    // where they go.
    target,    // one integer word: a module word index the code jumps to
    // Counts bytes from 1, so position 1 is the first byte of the module and the zero-based offset
    // is the operand minus 1. It must not be mixed up with `target`, which is an index of words.
    literal,   // one integer word: 1-based module byte position of an inline literal
    // The five words are one value and not five integers. They are kept as a byte sequence, so
    // code that treats operand words as integers must leave these alone.
    number,    // five words holding a DbNumber, copied as bytes
    // The first character is in the low byte: the string "AB" is the word 0x4241, with 0x41 for A
    // below 0x42 for B. Read as a plain integer and split high byte first, the two characters
    // would come out reversed.
    chars,     // one word of two characters (low byte first)
    // The length is known only after reading the count: a count of 3 means four operand words, the
    // count word included, and a count of 0 leaves just the count word. opFixedOperandCount()
    // therefore answers -1 for it.
    countList, // a count word and that many integer words
    // A mixed layout: the first two words are integers and the third is a pair of bytes, so the
    // three words cannot all be handled in the same way. The length is still fixed, at three
    // words.
    text,      // three words: two integers, then a word of two bytes (layout text)
    // Three or four words long, depending on the flag that kFieldPieceFlag names below. The first
    // word has to be looked at before the end of the instruction is known, so there is no fixed
    // count for this layout.
    field,     // layout field: three words of byte pairs, a fourth integer word
               // when bit 0x04 of the first word's low byte is set
    menu,      // a menu definition: counts, flag words and code blocks
    // Differs from `none` in that the length is not known, so nothing after the instruction can be
    // located either. Groups 0 and 30 have it as their group layout: sub-operation 15 of group 0,
    // which has no row, ends up here, while sub-operation 16 has a row and is `none`.
    unknown,   // not a valid instruction: the code cannot be converted
};

// --- the tables ---------------------------------------------------------------
// G(Id, group, name, layout of the sub-operations not in TALMA_INSTRUCTIONS,
//   meaning); a group not listed has no operand words.
// X(GroupId, Id, sub-operation, name, operand layout, meaning), sorted by
//   group and sub-operation.

#define TALMA_INSTRUCTION_GROUPS(G)                                                                          \
    G(Load, 0, "load", unknown, "operand pushes")                                                            \
    G(Slot, 1, "slot", none, "special value slots and the reference register")                               \
    G(Arith, 2, "arith", none, "arithmetic")                                                                 \
    G(NumFunc, 3, "numfunc", none, "numeric functions")                                                      \
    G(Logic, 4, "logic", none, "logic")                                                                      \
    G(Compare, 5, "compare", none, "comparisons")                                                            \
    G(StrFunc, 6, "strfunc", none, "string built-ins")                                                       \
    G(DateTime, 7, "datetime", none, "dates, times and the stopwatch")                                       \
    G(Control, 8, "control", none, "control")                                                                \
    G(Store, 9, "store", none, "stores and stack operations")                                                \
    G(Array, 10, "array", none, "array search and sort")                                                     \
    G(TypeTest, 11, "typetest", none, "type tests")                                                          \
    G(File, 12, "file", none, "file statements")                                                             \
    G(Call, 15, "call", none, "module calls")                                                                \
    G(Release, 16, "release", none, "value release")                                                         \
    G(Sql, 17, "sql", none, "embedded SQL")                                                                  \
    G(Stmt, 18, "stmt", none, "statements of the second dispatcher")                                         \
    G(Jump, 19, "jump", int1, "jumps and literal pushes of the loop")                                        \
    G(FieldOp, 20, "fieldop", none, "field operations")                                                      \
    G(Form21, 21, "form21", none, "forms, group 21")                                                         \
    G(FormOpt, 22, "formopt", none, "form options")                                                          \
    G(FormCtl, 23, "formctl", none, "form control")                                                          \
    G(Display, 24, "display", none, "display")                                                               \
    G(FormPrint, 25, "formprint", none, "form printing")                                                     \
    G(Pick, 26, "pick", none, "pick lists")                                                                  \
    G(Block, 27, "block", none, "nested blocks")                                                             \
    G(FieldQuery, 28, "fieldquery", none, "field-table queries")                                             \
    G(Layout, 30, "layout", unknown, "layout")                                                               \
    G(Menu, 31, "menu", none, "action bar and menus")                                                        \
    G(SysCall, 100, "syscall", int2, "system calls by system-call group")

// Each row is expanded twice, into an enumerator of `Op` and into an entry of kOps, so a new
// instruction needs one new row at its sorted place and nothing else here. The first argument must
// be an Id of the group table, because it is pasted into OpGroup::Id. The numbers are what
// compiled modules contain, so changing one changes the meaning of existing modules. Remarks
// between the rows have to be block comments: the lines are joined by the backslashes first, and a
// line comment would swallow all rows after it.
#define TALMA_INSTRUCTIONS(X)                                                                                \
    /* group 0: operand pushes */                                                                            \
    X(Load, Unnamed0, 0, "", int1, "(no name) one operand word; converted, not executed by name")            \
    X(Load, Ref, 1, "ref", int1, "push a reference to variable n")                                           \
    X(Load, RefElem, 2, "refelem", int1, "push a reference to an element of variable n (index popped)")      \
    X(Load, RefRange, 3, "refrange", int1, "push a reference to a range of variable n (bounds popped)")      \
    X(Load, Lit, 4, "lit", literal, "push the inline literal at module byte position n")                     \
    X(Load, Int, 5, "int", int1, "push the immediate integer n")                                             \
    X(Load, Null, 6, "null", none, "push null")                                                              \
    X(Load, Number, 7, "number", number, "push the DbNumber of the five operand words")                      \
    X(Load, Slot, 8, "slot", int1, "push special value slot n")                                              \
    X(Load, Chars, 9, "chars", chars, "push the string of the two characters of the operand word")           \
    X(Load, Int10, 10, "int10", int1, "push the integer n (the ten-form)")                                   \
    X(Load, Int2, 11, "int2", int2, "push the two integers of the operand words")                            \
    X(Load, SysValue, 12, "sysvalue", int1, "push system value n")                                           \
    X(Load, KeyName, 13, "keyname", int1, "push the name of key n")                                          \
    X(Load, Marker, 14, "marker", int1, "the statement marker n")                                            \
    X(Load, True, 16, "true", none, "push true")                                                             \
    X(Load, String, 17, "string", int1, "push string literal n of the module's string table")                \
    X(Load, Var, 18, "var", int1, "push the value of variable n")                                            \
    X(Load, Elem, 19, "elem", int1, "push the value of an element of variable n (index popped)")             \
    /* group 1: special value slots and the reference register */                                            \
    X(Slot, Set, 1, "set", none, "set a special value slot")                                                 \
    X(Slot, Clear, 2, "clear", none, "clear a special value slot")                                           \
    X(Slot, Incr, 3, "incr", none, "increment a special value slot")                                         \
    X(Slot, RefReg, 4, "refreg", none, "the reference register")                                             \
    /* group 2: arithmetic */                                                                                \
    X(Arith, Add, 1, "add", none, "a + b")                                                                   \
    X(Arith, Sub, 2, "sub", none, "a - b")                                                                   \
    X(Arith, Mul, 3, "mul", none, "a * b")                                                                   \
    X(Arith, Div, 4, "div", none, "a / b")                                                                   \
    X(Arith, Mod, 5, "mod", none, "a modulo b")                                                              \
    X(Arith, IDiv, 6, "idiv", none, "integer division a div b")                                              \
    /* group 3: numeric functions */                                                                         \
    X(NumFunc, Neg, 1, "neg", none, "-a")                                                                    \
    X(NumFunc, Abs, 2, "abs", none, "absolute value")                                                        \
    X(NumFunc, Round, 3, "round", none, "round to a number of digits")                                       \
    X(NumFunc, Trunc, 4, "trunc", none, "truncate to a number of digits")                                    \
    X(NumFunc, Square, 5, "square", none, "a squared")                                                       \
    X(NumFunc, Sin, 6, "sin", none, "sine")                                                                  \
    X(NumFunc, Cos, 7, "cos", none, "cosine")                                                                \
    X(NumFunc, Atan, 8, "atan", none, "arc tangent")                                                         \
    X(NumFunc, Exp, 9, "exp", none, "e to the power a")                                                      \
    X(NumFunc, Ln, 10, "ln", none, "natural logarithm")                                                      \
    X(NumFunc, Sqrt, 11, "sqrt", none, "square root")                                                        \
    X(NumFunc, Min, 12, "min", none, "minimum over an array range")                                          \
    X(NumFunc, Max, 13, "max", none, "maximum over an array range")                                          \
    X(NumFunc, Avg, 14, "avg", none, "average over an array range")                                          \
    X(NumFunc, Sign, 15, "sign", none, "sign: -1, 0 or 1")                                                   \
    /* group 4: logic */                                                                                     \
    X(Logic, Not, 1, "not", none, "logical not")                                                             \
    X(Logic, And, 2, "and", none, "logical and")                                                             \
    X(Logic, Or, 3, "or", none, "logical or")                                                                \
    /* group 5: comparisons */                                                                               \
    X(Compare, Eq, 1, "eq", none, "a = b")                                                                   \
    X(Compare, Ne, 2, "ne", none, "a <> b")                                                                  \
    X(Compare, Gt, 3, "gt", none, "a > b")                                                                   \
    X(Compare, Ge, 4, "ge", none, "a >= b")                                                                  \
    X(Compare, Lt, 5, "lt", none, "a < b")                                                                   \
    X(Compare, Le, 6, "le", none, "a <= b")                                                                  \
    /* group 6: string built-ins */                                                                          \
    X(StrFunc, Concat, 1, "concat", none, "concatenate two strings")                                         \
    X(StrFunc, Length, 2, "length", none, "length of a string")                                              \
    X(StrFunc, Lower, 3, "lower", none, "lower-case copy")                                                   \
    X(StrFunc, Upper, 4, "upper", none, "upper-case copy")                                                   \
    X(StrFunc, Substr, 5, "substr", none, "substring")                                                       \
    X(StrFunc, Replace, 6, "replace", none, "replace every occurrence")                                      \
    X(StrFunc, Index, 7, "index", none, "position of a string in another")                                   \
    X(StrFunc, Hex, 8, "hex", none, "hexadecimal text")                                                      \
    X(StrFunc, MaskProg, 9, "maskprog", none, "compile a numeric mask")                                      \
    X(StrFunc, Trim, 10, "trim", none, "trim blanks")                                                        \
    X(StrFunc, Fill, 11, "fill", none, "fill to a length")                                                   \
    X(StrFunc, Ord, 12, "ord", none, "code of a character")                                                  \
    X(StrFunc, Chr, 13, "chr", none, "character of a code")                                                  \
    X(StrFunc, Like, 14, "like", none, "LIKE pattern match")                                                 \
    X(StrFunc, LikeEsc, 15, "likeesc", none, "LIKE with an escape character")                                \
    X(StrFunc, Span, 16, "span", none, "span of a character set")                                            \
    X(StrFunc, Break, 17, "break", none, "break at a character set")                                         \
    X(StrFunc, Split, 18, "split", none, "split at a separator")                                             \
    X(StrFunc, Justify, 19, "justify", none, "justify in a field")                                           \
    X(StrFunc, TrimMode, 20, "trimmode", none, "trim by mode")                                               \
    X(StrFunc, SplitAll, 21, "splitall", none, "split at every separator")                                   \
    X(StrFunc, MaskText, 22, "masktext", none, "format through a mask")                                      \
    X(StrFunc, Append, 23, "append", none, "append to a string")                                             \
    X(StrFunc, ConcatN, 24, "concatn", none, "concatenate n strings")                                        \
    /* group 7: dates, times and the stopwatch */                                                            \
    X(DateTime, Time, 1, "time", none, "the time of day")                                                    \
    X(DateTime, TimeDiff, 2, "timediff", none, "difference of two times")                                    \
    X(DateTime, TimeAdd, 3, "timeadd", none, "time plus time")                                               \
    X(DateTime, TimeSub, 4, "timesub", none, "time minus time")                                              \
    X(DateTime, TimeParts, 5, "timeparts", none, "parts of a time")                                          \
    X(DateTime, Date, 6, "date", none, "today's date")                                                       \
    X(DateTime, DaysBetween, 7, "daysbetween", none, "days between two dates")                               \
    X(DateTime, DayAdd, 8, "dayadd", none, "date plus days")                                                 \
    X(DateTime, DaySub, 9, "daysub", none, "date minus days")                                                \
    X(DateTime, WeekDay, 10, "weekday", none, "weekday of a date")                                           \
    X(DateTime, DayOfYear, 11, "dayofyear", none, "day of the year")                                         \
    X(DateTime, Week, 12, "week", none, "week of the year")                                                  \
    X(DateTime, WatchStart, 13, "watchstart", none, "start the stopwatch")                                   \
    X(DateTime, WatchStop, 14, "watchstop", none, "stop the stopwatch")                                      \
    /* group 8: control */                                                                                   \
    X(Control, Try, 1, "try", target,                                                                        \
      "TRY: run the block to the target in a nested loop and catch its error")                               \
    X(Control, TryEnd, 2, "tryend", none, "TRY END")                                                         \
    X(Control, IfTruePopped, 13, "iftruepopped", none,                                                       \
      "jump to the popped module word when the popped condition is true")                                    \
    X(Control, IfFalsePopped, 14, "iffalsepopped", none,                                                     \
      "jump to the popped module word when the popped condition is false")                                   \
    X(Control, JumpPopped, 15, "jumppopped", none, "jump to the popped module word")                         \
    X(Control, Exec, 16, "exec", none, "EXEC")                                                               \
    X(Control, Stop, 17, "stop", none, "STOP with the popped code and message")                              \
    X(Control, EndBlock, 18, "endblock", none, "end of a block")                                             \
    X(Control, Return, 19, "return", none, "RETURN")                                                         \
    X(Control, Counters, 20, "counters", none, "the counters")                                               \
    X(Control, CounterStart, 21, "counterstart", none, "start a counter")                                    \
    X(Control, CountDown, 22, "countdown", none, "count down")                                               \
    X(Control, CounterReset, 23, "counterreset", none, "reset a counter")                                    \
    X(Control, IfTrue, 25, "iftrue", target, "jump to the target when the popped condition is true")         \
    X(Control, IfFalse, 26, "iffalse", target, "jump to the target when the popped condition is false")      \
    X(Control, Jump, 27, "jump", target, "jump to the target")                                               \
    X(Control, Exec28, 28, "exec28", none, "EXEC, form 28")                                                  \
    X(Control, Exec29, 29, "exec29", none, "EXEC, form 29")                                                  \
    X(Control, Exec30, 30, "exec30", none, "EXEC, form 30")                                                  \
    /* group 9: stores and stack operations */                                                               \
    X(Store, Deref, 1, "deref", none, "dereference the popped reference")                                    \
    X(Store, StoreRange, 2, "storerange", none, "store into a range")                                        \
    X(Store, CopyRange, 3, "copyrange", none, "copy a range")                                                \
    X(Store, Dup, 4, "dup", none, "duplicate the top value")                                                 \
    X(Store, Drop, 5, "drop", none, "drop the top value")                                                    \
    X(Store, Dup2, 6, "dup2", none, "duplicate the top two values")                                          \
    X(Store, Ref, 7, "ref", none, "store through the popped reference")                                      \
    X(Store, DropN, 8, "dropn", none, "drop n values")                                                       \
    X(Store, Var, 9, "var", int1, "pop into variable n")                                                     \
    X(Store, Elem, 10, "elem", int1, "pop into an element of variable n")                                    \
    X(Store, StoreArray, 11, "storearray", none, "store a whole array")                                      \
    /* group 10: array search and sort */                                                                    \
    X(Array, FindEq, 1, "findeq", none, "find the first element equal to a value")                           \
    X(Array, FindNe, 2, "findne", none, "find the first element not equal to a value")                       \
    X(Array, SortAsc, 3, "sortasc", none, "sort ascending")                                                  \
    X(Array, SortDesc, 4, "sortdesc", none, "sort descending")                                               \
    /* group 11: type tests */                                                                               \
    X(TypeTest, FieldFlag, 1, "fieldflag", none, "field flag test")                                          \
    X(TypeTest, Alpha, 2, "alpha", none, "alphabetic?")                                                      \
    X(TypeTest, Numeric, 3, "numeric", none, "numeric?")                                                     \
    X(TypeTest, Blank, 4, "blank", none, "blank?")                                                           \
    X(TypeTest, Null, 5, "null", none, "null?")                                                              \
    X(TypeTest, ValidTime, 6, "validtime", none, "a valid time?")                                            \
    X(TypeTest, ValidDate, 7, "validdate", none, "a valid date?")                                            \
    X(TypeTest, Fixed, 8, "fixed", none, "a fixed-point number?")                                            \
    X(TypeTest, Dbcs, 9, "dbcs", none, "double-byte characters?")                                            \
    /* group 12: file statements */                                                                          \
    X(File, Write, 1, "write", none, "write a record")                                                       \
    X(File, Read, 2, "read", none, "read a record")                                                          \
    X(File, Eof, 3, "eof", none, "end of file?")                                                             \
    X(File, Open, 4, "open", none, "open a host file")                                                       \
    X(File, Close, 5, "close", none, "close a host file")                                                    \
    X(File, Delete, 6, "delete", none, "delete a host file")                                                 \
    /* group 15: module calls */                                                                             \
    X(Call, ArgRef, 1, "argref", none, "count an argument passed by reference")                              \
    X(Call, ArgVal, 3, "argval", none, "count an argument passed by value")                                  \
    X(Call, Begin, 4, "begin", none, "begin a call: argument count and frame")                               \
    X(Call, Begin5, 5, "begin5", none, "begin a call (second form)")                                         \
    X(Call, Proc, 6, "proc", none, "call a procedure of the same program")                                   \
    X(Call, Form, 7, "form", none, "call a form of the same program")                                        \
    X(Call, LibFunc, 8, "libfunc", none, "call a function of the current library")                           \
    X(Call, Form7, 9, "form7", none, "call a help form of the same program")                                 \
    X(Call, FormBuf, 11, "formbuf", none, "call a form of the same program with its buffer")                 \
    X(Call, ProcExt, 12, "procext", none, "call a procedure of a given owner and program")                   \
    X(Call, FormExt, 13, "formext", none, "call a form of a given owner and program")                        \
    X(Call, FormExtBuf, 14, "formextbuf", none, "call a form of a given owner and program with its buffer")  \
    X(Call, SwitchProc, 15, "switchproc", none, "SWITCH to a procedure")                                     \
    X(Call, SwitchForm, 16, "switchform", none, "SWITCH to a form")                                          \
    X(Call, UseLib, 17, "uselib", none, "make the popped program the current library")                       \
    X(Call, SqlBlock, 18, "sqlblock", none, "call an SQL procedure block")                                   \
    X(Call, Form7Ext, 19, "form7ext", none, "call a help form of a given owner and program")                 \
    X(Call, Kind13, 20, "kind13", none, "call a menu routine of the same program")                           \
    X(Call, Kind13Ext, 21, "kind13ext", none, "call a menu routine of a given owner and program")            \
    /* group 16: value release */                                                                            \
    X(Release, Drop1, 7, "drop1", none, "drop one value")                                                    \
    X(Release, Drop2, 9, "drop2", none, "drop two values")                                                   \
    /* group 18: statements of the second dispatcher */                                                      \
    X(Stmt, GetParam, 1, "getparam", none, "GET PARAMETER")                                                  \
    X(Stmt, SetParam, 2, "setparam", none, "SET PARAMETER")                                                  \
    X(Stmt, Report, 3, "report", none, "REPORT")                                                             \
    X(Stmt, Edit, 4, "edit", none, "EDIT")                                                                   \
    X(Stmt, WinWrite, 5, "winwrite", none, "window write")                                                   \
    X(Stmt, WinRead, 6, "winread", none, "window read")                                                      \
    X(Stmt, Query, 8, "query", none, "QUERY")                                                                \
    X(Stmt, EditTwo, 9, "edittwo", none, "EDIT, second form")                                                \
    X(Stmt, MsgSlot10, 10, "msgslot10", none, "message slot 10")                                             \
    X(Stmt, MsgSlot11, 11, "msgslot11", none, "message slot 11")                                             \
    X(Stmt, Set, 12, "set", none, "SET")                                                                     \
    X(Stmt, MsgSlot13, 13, "msgslot13", none, "message slot 13")                                             \
    X(Stmt, MsgSlot14, 14, "msgslot14", none, "message slot 14")                                             \
    X(Stmt, Set1, 15, "set1", none, "SET, second form")                                                      \
    X(Stmt, TraceWrite, 16, "tracewrite", none, "write a trace record")                                      \
    X(Stmt, TraceOpen, 17, "traceopen", none, "push whether the trace file is open")                         \
    X(Stmt, SetDateTime, 18, "setdatetime", none, "SET DATE/TIME")                                           \
    /* group 19: jumps and literal pushes of the loop */                                                     \
    X(Jump, Go, 1, "go", target, "jump to the target")                                                       \
    X(Jump, IfTrue, 2, "iftrue", target, "jump to the target when the popped condition is true")             \
    X(Jump, IfFalse, 3, "iffalse", target, "jump to the target when the popped condition is false")          \
    X(Jump, Null, 4, "null", none, "push null")                                                              \
    X(Jump, Int, 5, "int", int1, "push the immediate integer n")                                             \
    X(Jump, Int2, 6, "int2", int2, "push the two immediate integers")                                        \
    /* group 20: field operations */                                                                         \
    X(FieldOp, Unnamed26, 26, "", countList, "(no name) a field operation with a count list")                \
    X(FieldOp, Unnamed28, 28, "", countList, "(no name) a field operation with a count list")                \
    /* group 23: form control */                                                                             \
    X(FormCtl, AutoScroll, 1, "autoscroll", none, "automatic scrolling")                                     \
    X(FormCtl, Cleanup, 2, "cleanup", none, "clean up")                                                      \
    X(FormCtl, Reset, 3, "reset", none, "reset")                                                             \
    X(FormCtl, KeySwap, 4, "keyswap", none, "swap keys")                                                     \
    X(FormCtl, ScrollKey, 5, "scrollkey", none, "scroll key")                                                \
    X(FormCtl, FormMode, 6, "formmode", none, "form mode")                                                   \
    X(FormCtl, Up, 7, "up", none, "cursor up")                                                               \
    X(FormCtl, Down, 8, "down", none, "cursor down")                                                         \
    X(FormCtl, Left, 9, "left", none, "cursor left")                                                         \
    X(FormCtl, Right, 10, "right", none, "cursor right")                                                     \
    X(FormCtl, Nop, 11, "nop", none, "no operation")                                                         \
    /* group 27: nested blocks */                                                                            \
    X(Block, Nested, 1, "nested", none, "nested block")                                                      \
    X(Block, Run, 2, "run", none, "run the block")                                                           \
    X(Block, Rerun, 3, "rerun", none, "run the block again")                                                 \
    X(Block, Sub, 4, "sub", target, "sub-block at the target")                                               \
    X(Block, Redisplay, 5, "redisplay", none, "redisplay")                                                   \
    X(Block, SubPopped, 6, "subpopped", none, "sub-block at the popped word")                                \
    X(Block, FieldRoutine, 7, "fieldroutine", none, "field routine")                                         \
    /* group 28: field-table queries */                                                                      \
    X(FieldQuery, Shown, 2, "shown", none, "field shown?")                                                   \
    X(FieldQuery, HasInput, 3, "hasinput", none, "field has input?")                                         \
    X(FieldQuery, CursorIn, 4, "cursorin", none, "cursor in the field?")                                     \
    X(FieldQuery, CursorAt, 5, "cursorat", none, "cursor at the field?")                                     \
    X(FieldQuery, OptionField, 6, "optionfield", none, "option field?")                                      \
    /* group 30: layout */                                                                                   \
    X(Layout, Text, 1, "text", text, "a layout text")                                                        \
    X(Layout, Field, 2, "field", field, "a layout field")                                                    \
    X(Layout, PoolText, 3, "pooltext", int2, "a text of the pool")                                           \
    X(Layout, String, 4, "string", text, "a layout string")                                                  \
    /* group 31: action bar and menus */                                                                     \
    X(Menu, Check, 1, "check", none, "check the action bar")                                                 \
    X(Menu, Def, 2, "def", int1, "menu definition")                                                          \
    X(Menu, Items, 3, "items", menu, "menu items")                                                           \
    X(Menu, DefOffset, 5, "defoffset", none, "menu definition offset")                                       \
    X(Menu, Interact, 7, "interact", none, "menu interaction")                                               \
    X(Menu, BarPos, 8, "barpos", none, "action bar position")                                                \
    X(Menu, Load, 9, "load", none, "load the menu")                                                          \
    X(Menu, Brackets, 10, "brackets", none, "brackets")                                                      \
    X(Menu, BarColumn, 11, "barcolumn", none, "action bar column")                                           \
    X(Menu, Spread, 12, "spread", none, "spread the items")                                                  \
    X(Menu, ClearTexts, 13, "cleartexts", none, "clear the texts")                                           \
    X(Menu, Run, 14, "run", none, "run the menu")                                                            \
    /* group 100: system calls by system-call group */                                                       \
    X(SysCall, Group1, 1, "group1", int2, "system-call group 1 (empty)")                                     \
    X(SysCall, Files, 20, "files", int2, "system-call group 20: host files")                                 \
    X(SysCall, Group21, 21, "group21", int2, "system-call group 21")                                         \
    X(SysCall, SaveRestore, 22, "saverestore", int2, "system-call group 22: save and restore")               \
    X(SysCall, NamedHandles, 23, "namedhandles", int2, "system-call group 23: named handles")                \
    X(SysCall, Settings, 24, "settings", int2, "system-call group 24: settings")                             \
    X(SysCall, Dict, 25, "dict", int2, "system-call group 25: dictionaries")                                 \
    X(SysCall, DateTimeMask, 26, "datetimemask", int2, "system-call group 26: date and time masks")          \
    X(SysCall, EditText, 27, "edittext", int2, "system-call group 27: edit texts")                           \
    X(SysCall, Mask, 30, "mask", int2, "system-call group 30: numeric masks")                                \
    X(SysCall, Request500, 40, "request500", int2, "system-call group 40: request 500")                      \
    X(SysCall, Misc, 41, "misc", int2, "system-call group 41: miscellany")

// --- the names the code uses -------------------------------------------------------

enum class OpGroup : std::uint8_t {
// Takes only the Id and the number from a row; the other arguments are dropped here and used when
// kOpGroups is built. The macro is undefined right after its use, so it does not reach the files
// that include this header.
#define TALMA_OP_GROUP_ENUM(id, number, name, layout, meaning) id = number,
    // Expands to `Load = 0, Slot = 1, ...` up to `SysCall = 100`. The numbers have gaps, for
    // example at 13, 14 and 29, so the enumerators cannot be used as positions in kOpGroups.
    TALMA_INSTRUCTION_GROUPS(TALMA_OP_GROUP_ENUM)
#undef TALMA_OP_GROUP_ENUM
};

// An instruction word: group in the low byte, sub-operation in the high byte.
constexpr std::uint16_t opWord(std::uint8_t group, std::uint8_t subop)
{
    // Both bytes are promoted to int before the shift, so no bit of the sub-operation is lost, and
    // the largest result, 0xFFFF, still fits the return type. For group 15, sub-operation 1: 15 |
    // (1 << 8) = 0x010F, which is 271.
    return static_cast<std::uint16_t>(group | (subop << 8));
}

// The enumerators are named by group Id and instruction Id together, which keeps equal Ids apart:
// the Null of groups 0, 11 and 19 become LoadNull, TypeTestNull and JumpNull. Not every word that
// can occur has an enumerator: groups 17, 21, 22, 24, 25 and 26 have no rows at all, and their
// words are made with opWord(OpGroup, subop).
enum class Op : std::uint16_t {
#define TALMA_OP_ENUM(g, id, subop, name, layout, meaning)                                                   \
    g##id = opWord(static_cast<std::uint8_t>(OpGroup::g), subop),
    // The enumerator values come from opWord(), which is why that function stands above the enum.
    // C++ accepts two enumerators of the same value, so a sub-operation entered twice under
    // different Ids would compile here; it is the check of sorted() further down that stops it.
    TALMA_INSTRUCTIONS(TALMA_OP_ENUM)
#undef TALMA_OP_ENUM
};

// The enumerator already is the complete instruction word, so this only changes the type and can
// be compared directly with a word taken from the code.
constexpr std::uint16_t opWord(Op op) { return static_cast<std::uint16_t>(op); }
// Keeps the low byte: for Op::CallArgRef, 0x010F & 0xFF = 15. The result is a plain number and not
// an OpGroup, so compare it with opGroup(OpGroup::Call).
constexpr std::uint8_t opGroupOf(Op op) { return static_cast<std::uint8_t>(opWord(op) & 0xFF); }
// Keeps the high byte: 0x010F >> 8 = 1. Being constexpr, it can stand as a case label. The result
// means something only within its group: Op::LoadRef and Op::StoreDeref both give 1, so a handler
// must already have chosen the group before it switches on this value.
constexpr std::uint8_t opSub(Op op) { return static_cast<std::uint8_t>(opWord(op) >> 8); }
// OpGroup is a scoped enum and does not convert to a number by itself, so comparisons with the
// group byte of a word go through here.
constexpr std::uint8_t opGroup(OpGroup group) { return static_cast<std::uint8_t>(group); }
// Builds words of sub-operations that have no enumerator in `Op`. For example, sub-operation 3 of
// OpGroup::Sql is 17 | (3 << 8) = 0x0311. It is checked against no table, so a word built here may
// well be one that opInfo() does not find.
constexpr std::uint16_t opWord(OpGroup group, std::uint8_t subop) { return opWord(opGroup(group), subop); }

// Every 16-bit word is an instruction word: a table indexed by the word
// itself has this many entries.
inline constexpr std::size_t kOpWordCount = std::size_t{1} << 16;

// The type tests (group 11) are sub-operations 1 to 14; any other is an
// unknown operation, and the assembler refuses it.
inline constexpr std::uint8_t kFirstTypeTest = 1;
// The range is wider than the rows of the instruction table, which stop at 9. Sub-operations 10 to
// 14 lie within it but have no entry: opInfo() gives null for them, opSubOpName() an empty name,
// and their operand layout is that of the group, `none`. Code that accepts a type test by this
// range must not assume that an entry exists.
inline constexpr std::uint8_t kLastTypeTest = 14;

// One row of the group table as data. The string views point at string literals, which live as
// long as the program, so entries and copies of them can be kept without owning any text.
struct OpGroupInfo {
    // Held as a number rather than as OpGroup, so that it compares directly with a group byte from
    // the code and serves as an index into the layout table.
    std::uint8_t group;
    // Unique use as a key needs exact spelling: opGroupByName() compares the whole name with case,
    // and the names of the table are in lower case.
    std::string_view name;
    // Lets a sub-operation without a row be walked correctly. In group 19 it is `int1`, so
    // sub-operation 7, which has no row, still takes one operand word; in group 0 it is `unknown`,
    // so there a missing row means that the code cannot be converted.
    OperandLayout otherLayout; // of the sub-operations the instruction table does not hold
    std::string_view meaning;
};

// One row of the instruction table as data. `op`, `group` and `subop` hold the same information
// twice, whole and split; since all three are filled from one row, opWord(op) equals opWord(group,
// subop) for the entries of kOps. An entry built by hand has to keep that relation itself.
struct OpInfo {
    Op op;
    std::uint8_t group;
    std::uint8_t subop;
    // Unique within a group at most, not over the whole table: "null" occurs in groups 0, 11 and
    // 19. It is empty for the instructions written by number only, so it must not be taken as
    // proof that an entry is missing.
    std::string_view name;
    // Takes precedence over the layout of the group. Op::JumpNull is `none` although group 19 has
    // `int1` for its other sub-operations.
    OperandLayout layout;
    std::string_view meaning;
};

// The element type and the length are deduced from the expanded rows, so a group added to the
// table needs no count to be changed. Entries are in ascending order of group, but the position is
// not the group number: group 15 does not stand at index 15, because 13 and 14 are not listed.
// Find an entry by its `group`.
inline constexpr std::array kOpGroups{
#define TALMA_OP_GROUP_INFO(id, number, name, layout, meaning)                                               \
    OpGroupInfo{number, name, OperandLayout::layout, meaning},
    TALMA_INSTRUCTION_GROUPS(TALMA_OP_GROUP_INFO)
#undef TALMA_OP_GROUP_INFO
};

// Built from the same rows as `Op`, so enumerator, numbers, name and layout cannot drift apart. As
// an inline constexpr object it is one array for the whole program, which is what makes the
// pointers returned by opInfo() comparable between source files.
inline constexpr std::array kOps{
#define TALMA_OP_INFO(g, id, subop, name, layout, meaning)                                                   \
    OpInfo{Op::g##id, static_cast<std::uint8_t>(OpGroup::g), subop, name, OperandLayout::layout, meaning},
    TALMA_INSTRUCTIONS(TALMA_OP_INFO)
#undef TALMA_OP_INFO
};

namespace opcodes_detail {

// Checks both tables for order and for duplicates by comparing neighbours only. That is enough,
// because a strictly ascending sequence cannot hold the same key twice. It looks at kOps first,
// where the key is the group and then the sub-operation, and then at kOpGroups, where it is the
// group alone.
constexpr bool sorted()
{
    // Starts at 1 because each entry is compared with the one before it.
    for (std::size_t i = 1; i < kOps.size(); ++i) {
        // With sub-operation 0 on both sides, the two words are equal exactly when the groups are.
        // Within one group the sub-operation must rise strictly, so 4 followed by 4 fails as well
        // as 4 followed by 3. At a change of group only a step down fails: from 12 to 15 is
        // accepted, from 15 to 12 is not.
        if (opWord(kOps[i - 1].group, 0) == opWord(kOps[i].group, 0) ? kOps[i - 1].subop >= kOps[i].subop
                                                                     : kOps[i - 1].group > kOps[i].group) {
            return false;
        }
    }
    for (std::size_t i = 1; i < kOpGroups.size(); ++i) {
        // Equal neighbours fail too, so a group can have only one row. With two, opGroupName()
        // would answer with the first while the layout table would keep the layout of the second.
        if (kOpGroups[i - 1].group >= kOpGroups[i].group) return false;
    }
    return true;
}
// Evaluated while compiling, so a row in the wrong place or entered twice stops the build. The
// look-ups below scan from the front and would work in any order, but they depend on the
// uniqueness: with a duplicate, opInfo() would return the first entry and makeLayouts() would keep
// the layout of the last.
static_assert(sorted(), "the instruction tables are sorted by group and sub-operation, each once");

// Sets the number of rows in the layout table and the upper bound in opOperandLayout(). It is
// written as a number, so adding a higher group means changing it here as well.
constexpr std::size_t kMaxGroup = 100;
// The last entry has the highest group only because the table is sorted, which the assertion above
// has established. If the two disagreed, the layout table would either lack the row of the last
// group or carry rows that no group uses.
static_assert(kOpGroups.back().group == kMaxGroup);

// The operand layout of every instruction word of groups 0..100, made once
// from the two tables at compile time, so that the conversion of a loaded
// module looks each instruction up directly.
struct LayoutTable {
    // Indexed by group and then by sub-operation, so [30][2] is the layout of Op::LayoutField. A
    // row has 256 columns because the sub-operation is a full byte. There are rows for the
    // unlisted groups as well, which costs 101 * 256 = 25856 one-byte entries but lets an
    // instruction be looked up without a search.
    std::array<std::array<OperandLayout, 256>, kMaxGroup + 1> layouts{};
};

// Fills the table in three passes from the general to the particular, each overwriting the one
// before: every word, then the words of the listed groups, then the single instructions. The order
// matters; with the last two passes exchanged, the group layouts would wipe out the instructions'
// own. Calling std::array::fill in a constant expression needs C++20.
constexpr LayoutTable makeLayouts()
{
    LayoutTable t;
    // This is what remains for groups without a row in the group table, such as 13, 14, 29 and 32
    // to 99: their words count as having no operands rather than as unknown.
    for (auto& row : t.layouts) row.fill(OperandLayout::none);
    // Gives the whole row the layout of the group, all 256 sub-operations. For group 100 this
    // makes each of them `int2`, and for groups 0 and 30 `unknown`, until the next pass puts in
    // the instructions that have a row.
    for (const OpGroupInfo& g : kOpGroups) t.layouts[g.group].fill(g.otherLayout);
    // Replaces single cells. In group 31, which was just filled with `none`, sub-operation 2
    // becomes `int1` and 3 becomes `menu`, while 4, which has no row, stays `none`.
    for (const OpInfo& o : kOps) t.layouts[o.group][o.subop] = o.layout;
    return t;
}
// The constexpr makes the compiler build the table, so no start-up code runs and it can be used
// during the initialisation of other static objects. An index out of range in makeLayouts() would
// not be a constant expression and would stop the build.
inline constexpr LayoutTable kLayouts = makeLayouts();

} // namespace opcodes_detail

// --- look-ups ----------------------------------------------------------------------

constexpr std::optional<std::uint8_t> opGroupByName(std::string_view name)
{
    // Scans from the front for an exact match: "call" gives 15 and "Call" gives nothing. No group
    // has an empty name, so an empty argument also ends in no result.
    for (const auto& g : kOpGroups)
        if (g.name == name) return g.group;
    // A missing name needs the optional, because 0 is a valid group number ("load") and cannot
    // serve as a sign of failure.
    return std::nullopt;
}

// The reverse of opGroupByName(), for listings and messages. It takes an int, so a number outside
// a byte, such as -1 or 271, matches no entry instead of being cut down to a group that exists.
constexpr std::string_view opGroupName(int group)
{
    for (const auto& g : kOpGroups)
        if (g.group == group) return g.name;
    // An empty view stands for an unlisted group, such as 13. It has no characters behind it, so
    // use it by its length and do not pass its data() on as a C string.
    return {};
}

// Needs the group because names repeat between groups: "null" is 6 in group 0, 5 in group 11 and 4
// in group 19. The result is the sub-operation alone; combine it with the group through opWord()
// to get the instruction word.
constexpr std::optional<std::uint8_t> opSubOpByName(int group, std::string_view name)
{
    // Three instructions have an empty name, one in group 0 and two in group 20. Without this line
    // an empty name in group 20 would match the first of the two and give 26, as if it had been
    // asked for.
    if (name.empty()) return std::nullopt;
    for (const auto& s : kOps)
        if (s.group == group && s.name == name) return s.subop;
    // Reached for an unlisted group as well as for a wrong name in a listed one; the caller cannot
    // tell the two apart from the result. Zero would not do as the answer, since sub-operation 0
    // exists in group 0.
    return std::nullopt;
}

// The result is empty in two cases: the instruction has a row without a name, as sub-operation 26
// of group 20, or it has no row, as 27 of that group. Where the difference matters, ask opInfo(),
// which gives an entry for the first and null for the second.
constexpr std::string_view opSubOpName(int group, int subop)
{
    for (const auto& s : kOps)
        if (s.group == group && s.subop == subop) return s.name;
    return {};
}

// The entry of an instruction word; null when the table does not hold it.
constexpr const OpInfo* opInfo(int group, int subop)
{
    // The loop variable has to be a reference: the address returned is that of the entry in kOps,
    // which stays valid for the whole run. With a copy it would point at a local object that is
    // gone on return.
    for (const auto& s : kOps)
        if (s.group == group && s.subop == subop) return &s;
    // Null does not mean that the instruction takes no operands. Its group may still give it a
    // layout, so ask opOperandLayout() for the length and use this function only for the name and
    // the meaning.
    return nullptr;
}

// The operand words of an instruction, as the code conversion of a loaded
// module walks them: the instruction's own layout, else its group's layout
// for the sub-operations the table does not hold, else none.
constexpr OperandLayout opOperandLayout(int group, int subop)
{
    // A group byte can go up to 255 but the table ends at group 100, so this test keeps the index
    // within the array for any word that stands in the code. The arguments are signed, hence the
    // tests for negative values, and kMaxGroup is cast to int so that the comparison is a signed
    // one.
    if (group < 0 || group > static_cast<int>(opcodes_detail::kMaxGroup) || subop < 0 || subop > 255) {
        // Groups above 100 are treated like the unlisted groups below it: no operands, and not
        // `unknown`. A caller that wants to reject such instructions has to test the group itself,
        // for example by an empty opGroupName().
        return OperandLayout::none;
    }
    // One access to the array, with no search through kOps, as this is asked for every instruction
    // of a module being converted. Examples: (0, 5) gives `int1` from its own row, (100, 2) gives
    // `int2` from its group, and (0, 15) gives `unknown`.
    return opcodes_detail::kLayouts.layouts[static_cast<std::size_t>(group)][static_cast<std::size_t>(subop)];
}

// Number of operand words of a fixed layout; -1 for the layouts whose length
// depends on the words themselves (count lists, fields, menus) or unknown.
constexpr int opFixedOperandCount(OperandLayout layout)
{
    using L = OperandLayout;
    // The counts leave out the instruction word itself, so the next instruction is 1 + count words
    // further on: 2 for `int1`, 6 for `number`. They have to agree with the descriptions at
    // OperandLayout.
    switch (layout) {
    case L::none: return 0;
    case L::int1:
    case L::target:
    case L::literal:
    // These four share the length but not the meaning of their word: a value, a word index, a byte
    // position or two characters. Anything that changes or prints the operand has to look at the
    // layout and not at this count.
    case L::chars: return 1;
    case L::int2: return 2;
    // The two integers and the word of two bytes. The layout instructions Op::LayoutText and
    // Op::LayoutString have this length, while Op::LayoutPoolText is an `int2`.
    case L::text: return 3;
    case L::number: return 5;
    // Test for -1 before using the result as a distance: 1 + (-1) is 0, and a walk that added it
    // would stay on the same instruction for ever. The default also takes in layouts added to the
    // enum later, so a new layout of fixed length needs its own case here, or it will be reported
    // as variable without a word from the compiler.
    default: return -1;
    }
}

// Layout flag of a field instruction that adds the fourth operand word.
inline constexpr std::uint8_t kFieldPieceFlag = 0x04;
