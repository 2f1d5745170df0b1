// vfc67 (menus): the menu definitions of a form loaded from its code into the
// FormMenu (include/form_menu.h), group 31, the check of the action bar and
// the assignment of mnemonic letters.
#pragma once

#include <cstdint>
#include <span>

#include "exec_context.h"
#include "form_menu.h"
#include "run_context.h"

struct CodeCache;

std::int32_t f67linkcheck();

// The reset of the FormMenu: no menus, entries from 1, texts blank from 1.
void f67menuinit(FormMenu& menu);

// The number (1..40) of the last menu with this id, 0 when none; hasText
// tells whether an entry of any menu with that id has a text.
std::int16_t f67findmenu(const FormMenu& menu, std::int16_t id, bool& hasText);

// Group 31, sub-op at ip (run through f60opform).
void f67opmenu(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop);

// Loads the chain of menu definitions at rc.menuDefOffset (group 31
// sub-op 9): runs the code blocks of the entries in a nested loop.
void f67menuload(ExecContext& ec, RunContext& rc, CodeCache& cache);

// Checks the action bar of the form (group 31 sub-op 1).
void f67menucheck(ExecContext& ec, RunContext& rc);

// The window's bar position: row 1, column 2, no column given.
void f67barhome(FormWindow& window);

// The first definition with this id in the chain at rc.menuDefOffset: the
// code offset (relative to the code base) of its entry count, or -1 when
// the chain ends first.
std::int32_t f67finddef(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int16_t id);

// The characters of a rectangle that lie on a screen of rows x columns:
// what a push on the screen save stack would store.
std::int32_t f67rectcells(std::int32_t row, std::int32_t column, std::int32_t height, std::int32_t width,
                          std::int32_t rows, std::int32_t columns);

// One item to get a mnemonic letter: its text and the position marked with
// "&" (0 none); the result is the position of its letter, 0 none.
struct LetterItem {
    std::span<const char> text;
    std::uint8_t marked = 0;
    std::uint8_t letter = 0;
};

// Assigns the letters of a bar (bar: A B D E F G J K L N O P R T U V W X Z)
// or a pull-down (A..Z): marked letters first, the rest by a search with
// backtracking that stops after 10,000 steps with the best assignment found.
void f67assignletters(std::span<LetterItem> items, bool bar);
