#pragma once

// The parameter layouts of the entity types, as data: one row per type and form, each a list of
// items read in order. Checked by entity_checks.cpp; no code here knows any type.
//
// An item is a kind letter, then optional marks:
//   i integer, r real (an integer will do), s string, l logical (0 or 1), x anything;
//   p pointer to an entry, z pointer or 0, n pointer that may be negative (its absolute value
//   names the entry), w pointer that may be 0 or negative, f a text font code (0 or above: a
//   code; negative: a pointer to a 310), o an operand or operator of a Boolean tree (negative:
//   a pointer; positive: an operation code);
//   :a   the integer is kept in register a (a to z) for the counts after it;
//   !    a physically dependent reference: the entry named is part of this one;
//   {124,126}  the types an entry named there may have.
// `[count](items)` repeats the items count times, `[count]item` one item; a count is an
// expression of registers, integers, + - * and parentheses. `?` marks where the data may end
// (the items after it are optional).

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

struct LayoutItem
{
    char Kind = 'x';                 // a kind letter above, '[' for a repeat, '?'
    char Register = 0;               // 'a' to 'z', or 0
    bool Dependent = false;          // `!`
    std::uint32_t Body = 0;          // a repeat: the number of items it repeats, which follow it
    std::string_view Count;          // a repeat: its count expression
    std::vector<std::int32_t> Types; // the types allowed for the entry named; empty: any
    // The plain reals (`r` without marks) from this item on, one after another in the same
    // list (a repeat's items, or the layout's own), this one first; 0 when it is none.
    std::uint32_t PlainRun = 0;
};

struct EntityLayout
{
    std::int32_t Type = 0;
    std::int32_t Form = 0;
    std::vector<LayoutItem> Items;
};

// The layout of a type and form; null when the table has none (the data then gets the syntax
// checks only).
const EntityLayout* FindLayout(std::int32_t type, std::int32_t form);

// Whether the table knows the forms of `type`, and whether `form` is one of them.
bool KnowsForms(std::int32_t type);
bool IsFormOf(std::int32_t type, std::int32_t form);

// The value of a count expression, with the registers given (a to z); 0 for an expression
// that does not read. The value is kept within +-10^12.
std::int64_t EvaluateCount(std::string_view expression, const std::int64_t (&registers)[26]);

} // namespace engine
