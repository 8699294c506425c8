/*
 * Holds the parameter layout of each entity type and form as compact text rows, compiles them once
 * into LayoutItem lists, and answers which forms a type has. Each row's Items text is a small
 * language: a letter for each parameter kind, `:x` to store the value in register x, `!` to mark a
 * pointer Dependent, `{...}` for the types a pointer may name, `?` where the data may end, and
 * `[count]` to repeat the next item or a parenthesized group. TheTables builds both lookups on
 * first use, and EvaluateCount works out a repeat's count from the registers.
 */
#include "engine/checks/entity_layouts.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>

namespace engine {

namespace {

struct Row
{
    std::int32_t Type;
    // Forms separated by commas, each a single number or an inclusive range.
    std::string_view Forms; // "0", "0-3,11"
    std::string_view Items;
};

// The curves and surfaces that a trimmed or bounded surface, a boundary or a curve on a surface
// may name.
#define CURVES "{100,102,104,106,110,112,126,130}"
// Pasted into the row strings as `{...}` type lists, so p!SURFACES lists the types that pointer
// may name.
#define SURFACES "{108,114,118,120,122,128,140,143,190,192,194,196,198}"

// clang-format off
constexpr std::array<Row, 61> kRows = {{
    {100, "0", "r r r r r r r"},
    {102, "0", "i:a [a]p!"},
    {104, "0-3", "r r r r r r r r r r r"},
    {106, "1,11,20,21,31-38,40,63", "i i:b r [2*b]r"},
    {106, "2,12", "i i:b [3*b]r"},
    {106, "3,13", "i i:b [6*b]r"},
    {108, "-1,0,1", "r r r r ? z r r r r"},
    {110, "0-2", "r r r r r r"},
    {112, "0", "i i i i:a [a+1]r [12*a+12]r"},
    {116, "0", "r r r ? z{308}"},
    {118, "0,1", "p! p! i i"},
    {120, "0", "p!{110} p! r r"},
    {122, "0", "p! r r r"},
    {123, "0", "r r r"},
    {124, "0,1,10,11,12", "r r r r r r r r r r r r"},
    {126, "0-5", "i:a i:b i i i i [a+b+2]r [a+1]r [3*a+3]r r r ? r r r"},
    {128, "0-9", "i:a i:b i:c i:d i i i i i [a+c+2]r [b+d+2]r [(a+1)*(b+1)]r [3*(a+1)*(b+1)]r r r r r"},
    {130, "0", "p i z i i r r r r r r r r r"},
    {140, "0", "r r r r p!" SURFACES},
    {141, "0", "i i p i:a [a](p!" CURVES " i i:b [b]p!" CURVES ")"},
    {142, "0", "i p" SURFACES " z!" CURVES " z!" CURVES " i"},
    {143, "0", "i p!" SURFACES " i:a [a]p!{141}"},
    {144, "0", "p!" SURFACES " i i:a z!{142} [a]p!{142}"},
    {150, "0", "r r r ? r r r r r r r r r"},
    {152, "0", "r r r r ? r r r r r r r r r"},
    {154, "0", "r r ? r r r r r r"},
    {156, "0", "r r r ? r r r r r r"},
    {158, "0", "r ? r r r"},
    {160, "0", "r r ? r r r r r r"},
    {162, "0,1", "p r ? r r r r r r"},
    {164, "0", "p r ? r r r"},
    {168, "0", "r r r ? r r r r r r r r r"},
    {180, "0,1", "i:a [a]o"},
    {184, "0,1", "i:a [a]p ? [a]z{124}"},
    {186, "0", "p!{514} i i:a [a](p!{514} i)"},
    {190, "0", "p{116} p{123}"},
    {190, "1", "p{116} p{123} p{123}"},
    {202, "0", "p{212} z{106} z{106} r r r p{214} p{214}"},
    {206, "0", "p{212} p{214} z{214} r r"},
    {210, "0", "p{212} i:a [a]p{214}"},
    {212, "0-8,100-102,105", "i:a [a](i r r f r r i i r r r s)"},
    {214, "1-12", "i:a r r r r r [a](r r)"},
    {216, "0-2", "p{212} p{214} p{214} z{106} z{106}"},
    {220, "0", "p{212} p{214} z"},
    {222, "0,1", "p{212} p{214} r r ? z{214}"},
    {308, "0", "i s i:a [a]p"},
    {314, "0", "r r r ? s"},
    {402, "1,7,14,15", "i:a [a]p"},
    {404, "0", "i:a [a](p r r) i:b [b]p"},
    {406, "1", "i:a [a]i"},
    {406, "3", "i i s"},
    {406, "15", "i s"},
    {406, "16", "i r r"},
    {406, "17", "i i s"},
    {408, "0", "p{308} r r r r"},
    {410, "0", "i r z{108} z{108} z{108} z{108} z{108} z{108}"},
    {502, "1", "i:a [3*a]r"},
    {504, "1", "i:a [a](p! p{502} i p{502} i)"},
    {508, "0,1", "i:a [a](i p! i l i:b [b](l p!))"},
    {510, "1", "p!" SURFACES " i:a l [a]p!{508}"},
    {514, "1,2", "i:a [a](p!{510} l)"},
}};

// The forms of types whose layout the table does not hold (their data gets the syntax checks).
constexpr std::array<Row, 20> kFormsOnly = {{
    {304, "1,2", ""},
    {402, "1,3-5,7,9,12-16,18-23", ""},
    {404, "0,1", ""},
    {406, "1-36", ""},
    {410, "0,1", ""},
    {114, "0", ""},
    {125, "0-4", ""},
    {182, "0,1", ""},
    {192, "0,1", ""},
    {194, "0,1", ""},
    {196, "0,1", ""},
    {198, "0,1", ""},
    {204, "0", ""},
    {208, "0", ""},
    {213, "0", ""},
    {228, "0-3", ""},
    {230, "0,1", ""},
    {302, "5001-9999", ""},
    {310, "0", ""},
    {312, "0", ""},
}};
// clang-format on

// The forms of "0-3,11" one after another.
template <typename Visit> void ForEachForm(std::string_view forms, Visit visit)
{
    // The dash is looked for from index 1, so a leading minus, as in 108's "-1,0,1", reads as a
    // negative number and not as a range. The `{...}` type lists go through here too.
    while (!forms.empty()) {
        const std::size_t comma = forms.find(',');
        const std::string_view part = forms.substr(0, comma);
        const std::size_t dash = part.find('-', 1);
        const int first = std::stoi(std::string(part.substr(0, dash)));
        const int last =
            dash == std::string_view::npos ? first : std::stoi(std::string(part.substr(dash + 1)));
        // For example, "0-3,11" visits 0, 1, 2, 3 and then 11.
        for (int form = first; form <= last; ++form)
            visit(form);
        if (comma == std::string_view::npos)
            break;
        forms.remove_prefix(comma + 1);
    }
}

bool IsSpace(char c)
{
    return c == ' ';
}

// Compiles the items of one text, up to its end or a `)`.
void Compile(std::string_view& text, std::vector<LayoutItem>& items)
{
    // Groups recurse: after a `(`, the group is compiled into the same vector and the call returns
    // at its `)`, so nested items lie flat after their `[`.
    while (!text.empty()) {
        if (IsSpace(text[0])) {
            text.remove_prefix(1);
            continue;
        }
        if (text[0] == ')') {
            text.remove_prefix(1);
            return;
        }
        LayoutItem item;
        if (text[0] == '[') {
            const std::size_t close = text.find(']');
            item.Kind = '[';
            // The count stays as text and is evaluated later against the registers the data has
            // filled.
            item.Count = text.substr(1, close - 1);
            text.remove_prefix(close + 1);
            const std::size_t at = items.size();
            items.push_back(item);
            if (!text.empty() && text[0] == '(') {
                text.remove_prefix(1);
                Compile(text, items);
            } else {
                // One item: compile up to the next blank.
                std::size_t end = 0;
                // The single item also stops at a `)`, so in "[b]p!{...})" the parenthesis is left
                // for the enclosing group's call to close.
                while (end < text.size() && !IsSpace(text[end]) && text[end] != ')')
                    ++end;
                std::string_view one = text.substr(0, end);
                Compile(one, items);
                text.remove_prefix(end);
            }
            // Body counts all items compiled after the `[`, nested ones too: 141's "[a](p! i i:b
            // [b]p!)" gets 5, with the inner `[` and its p! among them.
            items[at].Body = static_cast<std::uint32_t>(items.size() - at - 1);
            continue;
        }
        // Any other byte, `?` included, is an item's kind, and the bytes up to the next blank or
        // `)` modify it; modifiers that are not known are skipped.
        item.Kind = text[0];
        text.remove_prefix(1);
        while (!text.empty() && !IsSpace(text[0]) && text[0] != ')') {
            if (text[0] == ':' && text.size() > 1) {
                item.Register = text[1];
                text.remove_prefix(2);
            } else if (text[0] == '!') {
                item.Dependent = true;
                text.remove_prefix(1);
            } else if (text[0] == '{') {
                const std::size_t close = text.find('}');
                std::string_view list = text.substr(1, close - 1);
                // Type lists share the form syntax.
                ForEachForm(list, [&](int type) { item.Types.push_back(type); });
                text.remove_prefix(close + 1);
            } else {
                text.remove_prefix(1);
            }
        }
        items.push_back(std::move(item));
    }
}

struct Tables
{
    std::map<std::pair<std::int32_t, std::int32_t>, EntityLayout> Layouts;
    std::map<std::int32_t, std::vector<std::int32_t>> Forms;
};

const Tables& TheTables()
{
    // Built on the first call; a function-local static is initialized once, even with concurrent
    // callers.
    static const Tables tables = [] {
        Tables made;
        for (const Row& row : kRows) {
            EntityLayout layout;
            layout.Type = row.Type;
            std::string_view text = row.Items;
            Compile(text, layout.Items);
            // A repeat's items follow its `[`, and a list ends at a `[` or where the repeat's
            // body does (a run is cut there by its reader): counted from the end.
            for (std::size_t i = layout.Items.size(); i-- > 0;) {
                LayoutItem& item = layout.Items[i];
                const bool plain =
                    item.Kind == 'r' && item.Register == 0 && !item.Dependent && item.Types.empty();
                const std::uint32_t after =
                    i + 1 < layout.Items.size() ? layout.Items[i + 1].PlainRun : 0;
                item.PlainRun = plain ? after + 1 : 0;
            }
            // Each form gets its own copy with Form set, and the form is listed under its type.
            ForEachForm(row.Forms, [&](int form) {
                layout.Form = form;
                made.Layouts[{row.Type, form}] = layout;
                made.Forms[row.Type].push_back(form);
            });
        }
        // Forms-only rows add forms without a layout, so FindLayout gives null for them while
        // IsFormOf accepts them. A form in both tables is listed twice, which binary_search still
        // finds.
        for (const Row& row : kFormsOnly)
            ForEachForm(row.Forms, [&](int form) { made.Forms[row.Type].push_back(form); });
        for (auto& [type, forms] : made.Forms)
            std::sort(forms.begin(), forms.end());
        return made;
    }();
    return tables;
}

// A small reader of count expressions.
struct Expression
{
    std::string_view Text;
    const std::int64_t (&Registers)[26];
    std::size_t At = 0;

    // Each register read, sum and product is held within ±10^12.
    static std::int64_t Clamp(std::int64_t value)
    {
        constexpr std::int64_t kBound = 1'000'000'000'000;
        return std::clamp(value, -kBound, kBound);
    }
    char Peek() const { return At < Text.size() ? Text[At] : '\0'; }
    // Evaluated left to right, so "a-b+1" is (a-b)+1.
    std::int64_t Sum()
    {
        std::int64_t value = Product();
        while (Peek() == '+' || Peek() == '-') {
            const char op = Text[At++];
            const std::int64_t right = Product();
            value = Clamp(op == '+' ? value + right : value - right);
        }
        return value;
    }
    // `*` binds tighter than + and -: "a+b+2" with a = b = 1 gives 4, and "12*a+12" with a = 2
    // gives 36.
    std::int64_t Product()
    {
        std::int64_t value = Factor();
        while (Peek() == '*') {
            ++At;
            value = Clamp(value * Factor());
        }
        return value;
    }
    std::int64_t Factor()
    {
        // A byte that starts nothing known reads as 0 and is left unconsumed.
        const char c = Peek();
        if (c == '(') {
            ++At;
            const std::int64_t value = Sum();
            // A missing `)` is let pass.
            if (Peek() == ')')
                ++At;
            return value;
        }
        if (c >= 'a' && c <= 'z') {
            ++At;
            return Clamp(Registers[c - 'a']);
        }
        std::int64_t value = 0;
        while (Peek() >= '0' && Peek() <= '9')
            value = value * 10 + (Text[At++] - '0');
        return value;
    }
};

} // namespace

const EntityLayout* FindLayout(std::int32_t type, std::int32_t form)
{
    // Points into the static table, so it stays valid for the program's life; it is null when the
    // row table has no such type and form.
    const auto& layouts = TheTables().Layouts;
    const auto found = layouts.find({type, form});
    return found == layouts.end() ? nullptr : &found->second;
}

bool KnowsForms(std::int32_t type)
{
    // True for a type in either table.
    return TheTables().Forms.count(type) != 0;
}

bool IsFormOf(std::int32_t type, std::int32_t form)
{
    // The lists were sorted when built, so a binary search answers.
    const auto& forms = TheTables().Forms;
    const auto found = forms.find(type);
    return found != forms.end() &&
           std::binary_search(found->second.begin(), found->second.end(), form);
}

std::int64_t EvaluateCount(std::string_view expression, const std::int64_t (&registers)[26])
{
    // For example, 128's "3*(a+1)*(b+1)" with a = 2 and b = 3 gives 3*3*4 = 36.
    Expression reader{expression, registers};
    return reader.Sum();
}

} // namespace engine
