/*
 * Reads the parameter data of 64-column lines one line at a time and splits it at the current
 * parameter and record delimiters into empty, string, integer and real parameters. Each parameter
 * goes to the sink as soon as its delimiter arrives. Start resets the reader, Feed takes each line
 * in turn, and End reports the fault that stopped the reading, if any. All reading state lives in
 * the reader, so a string can run on from one line into the next. Characters go one at a time
 * through the state machine in Char; between parameters, a fast path uses per-line bit masks to
 * take whole numbers at once. Parameter's Integer and Real convert the kept text.
 */
#include "engine/checks/parameter_reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

// Columns 1 to 64 of a line hold parameter data, and MasksOf's 64-bit masks have one bit for each.
constexpr std::size_t kParameterColumns = 64;

bool IsDigit(char c)
{
    // Relies on unsigned wrap-around: a character below '0' gives a huge value, so one compare
    // checks both ends of the range.
    return static_cast<unsigned>(c - '0') <= 9;
}

bool IsExponent(char c)
{
    // These are the exponent letters that IsNumber, ExactRealOf and the state machine all accept.
    // RealOf turns D into E before calling from_chars.
    return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

// The value of a number's text (written with E or D), read in the C locale's way whatever the
// process's locale is.
// The powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The value of a number's text when its digits (at most 15 of them) and its power of ten (at
// most 22 either way) are both exact as doubles: then one multiplication or division rounds
// once, to the value a full conversion gives. False for any other text.
bool ExactRealOf(std::string_view text, double& value)
{
    std::size_t i = 0;
    const std::size_t size = text.size();
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t mantissa = 0;
    int digits = 0;
    int scale = 0;
    bool point = false;
    for (; i < size; ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            // Leading zeros are skipped and do not count toward the 15 digits, but after the point
            // each one still lowers the scale. "0.0125" gives mantissa 125 and scale -4, then 125
            // / 1e4.
            if (mantissa == 0 && c == '0') {
                if (point)
                    --scale;
                continue; // leading zeros do not count
            }
            // More than 15 significant digits may not be exact in a double, so such text goes to
            // the full conversion.
            if (++digits > 15)
                return false;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            if (point)
                --scale;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // An exponent is the only thing allowed after the digits. A blank or any other character sends
    // the text to the full conversion.
    if (i < size) {
        if (!IsExponent(text[i]))
            return false;
        ++i;
        bool expNegative = false;
        if (i < size && (text[i] == '+' || text[i] == '-')) {
            expNegative = text[i] == '-';
            ++i;
        }
        int exponent = 0;
        if (i == size)
            return false;
        for (; i < size; ++i) {
            // Stops the exponent at about 10000 so exponent * 10 cannot overflow an int; any such
            // power is far beyond 22 anyway.
            if (!IsDigit(text[i]) || exponent > 1000)
                return false;
            exponent = exponent * 10 + (text[i] - '0');
        }
        scale += expNegative ? -exponent : exponent;
    }
    double result = static_cast<double>(mantissa);
    // A zero mantissa gives 0, with its sign, whatever the exponent, so "0E999" is read here too.
    if (mantissa != 0) {
        if (scale > 22 || scale < -22)
            return false;
        // Only one rounding happens: "1.5D3" has mantissa 15 and scale 2, so 15 * 1e2 gives 1500.
        result = scale >= 0 ? result * kExactPowers[scale] : result / kExactPowers[-scale];
    }
    value = negative ? -result : result;
    return true;
}

double RealOf(std::string_view text)
{
    double exact = 0;
    // Tries the exact path first. Otherwise the text is copied up to its first blank, dropping a
    // leading '+' and turning D into E, because from_chars accepts neither. Text that from_chars
    // cannot read leaves 0.
    if (text.size() < ParameterReader::kKeptText && ExactRealOf(text, exact))
        return exact;
    char buffer[ParameterReader::kKeptText];
    std::size_t length = 0;
    std::size_t i = 0;
    if (!text.empty() && text[0] == '+')
        ++i;
    for (; i < text.size() && text[i] != ' '; ++i)
        buffer[length++] = (text[i] == 'D' || text[i] == 'd') ? 'E' : text[i];
    double value = 0;
    std::from_chars(buffer, buffer + length, value);
    return value;
}

} // namespace

void ParameterReader::Start(ParameterSink* sink)
{
    // Resets every per-reading field. The delimiters and fast-path switches are not touched here,
    // so they keep whatever values the reader already holds.
    m_sink = sink;
    m_state = State::Before;
    m_fault = ReadFault::None;
    m_index = 0;
    m_pass = 0;
    m_textLength = 0;
    m_faultTextLength = 0;
    m_signed = false;
    m_digitsSeen = false;
    m_stringLeft = 0;
    m_lastLine = 0;
}

void ParameterReader::Keep(char c)
{
    // Characters past kKeptText are dropped, and the length stops at kKeptText; Delimiter uses
    // that limit to spot an integer too long to keep.
    if (m_textLength < kKeptText)
        m_text[m_textLength++] = c;
}

void ParameterReader::Fail(ReadFault fault, std::uint64_t line, std::uint32_t column)
{
    // m_index counts the parameters already finished, so the failing one is m_index + 1. The text
    // is copied without its trailing blanks so the fault can still be reported after later fields
    // reuse m_text. The Failed state makes Feed ignore further lines and makes End return this
    // fault.
    m_fault = fault;
    m_faultLine = line;
    m_faultColumn = column;
    m_faultIndex = m_index + 1;
    m_faultCount = m_stringCount;
    std::size_t length = m_textLength;
    while (length > 0 && m_text[length - 1] == ' ')
        --length;
    std::copy(m_text, m_text + length, m_faultText);
    m_faultTextLength = length;
    m_state = State::Failed;
}

ParameterReader::LineMasks ParameterReader::MasksOf(const char* data, std::size_t size) const
{
    // Columns 1-64, padded with blanks: one bit per column. A whole line is read where it lies.
    char padded[kParameterColumns];
    // A short line is copied into a blank-filled buffer so the 16-byte loads below never read past
    // its end. A full line is read in place, so the caller must then give at least 64 bytes.
    if (size < kParameterColumns) {
        std::memset(padded, ' ', sizeof padded);
        std::memcpy(padded, data, size);
        data = padded;
    }
    LineMasks masks;
#if defined(__SSE2__)
    const __m128i param = _mm_set1_epi8(m_param);
    const __m128i record = _mm_set1_epi8(m_record);
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i belowZero = _mm_set1_epi8('0' - 1);
    const __m128i aboveNine = _mm_set1_epi8('9' + 1);
    // Each 16-column block gives 16 mask bits shifted to their columns: a delimiter at column 20
    // (k = 16, byte 3) sets bit 19 of Stop.
    for (std::size_t k = 0; k < kParameterColumns; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
        const __m128i blanks = _mm_cmpeq_epi8(v, blank);
        // Stop marks where a field ends: at either delimiter or at a blank. The fast path only
        // takes a field whose stop is a delimiter.
        const __m128i stop =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, param), _mm_cmpeq_epi8(v, record)), blanks);
        // Signed compares: bytes of 0x80 and above are below '0'.
        const __m128i digit =
            _mm_and_si128(_mm_cmpgt_epi8(v, belowZero), _mm_cmplt_epi8(v, aboveNine));
        masks.Stop |=
            static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(stop))) << k;
        masks.Digit |=
            static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(digit))) << k;
        masks.Blank |=
            static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(blanks))) << k;
    }
#else
    // Builds the same masks one column at a time when SSE2 is not available.
    for (std::size_t k = 0; k < kParameterColumns; ++k) {
        const char c = data[k];
        if (c == m_param || c == m_record || c == ' ')
            masks.Stop |= std::uint64_t{1} << k;
        if (c == ' ')
            masks.Blank |= std::uint64_t{1} << k;
        if (IsDigit(c))
            masks.Digit |= std::uint64_t{1} << k;
    }
#endif
    return masks;
}

namespace {

// Where the run of digits that begins at `from` ends, `end` at the most.
std::size_t DigitsEnd(std::uint64_t digits, std::size_t from, std::size_t end)
{
    if (from >= end)
        return end;
    // countr_zero of the inverted mask, shifted to `from`, counts the digits in a row. Digits at
    // columns 2 to 4 with from = 2 give 3, so the run ends at 5. Since from < end <= 64, the shift
    // stays below 64.
    return std::min(end, from + static_cast<std::size_t>(std::countr_zero(~digits >> from)));
}

// Whether a number's text [first, end) is plainly above 0: no sign '-', no exponent and a digit
// other than 0.
bool PlainlyPositive(const char* first, const char* end)
{
    // A leading '+' counts as plain. "0.00" has no digit other than 0 and "1E2" has an exponent,
    // so both give false, even though 1E2 is above 0.
    if (*first == '-')
        return false;
    bool nonZero = false;
    for (const char* c = first; c < end; ++c) {
        if (*c == 'E' || *c == 'e' || *c == 'D' || *c == 'd')
            return false;
        nonZero = nonZero || (*c >= '1' && *c <= '9');
    }
    return nonZero;
}

} // namespace

bool ParameterReader::IsNumber(const char* data, std::size_t from, std::size_t end,
                               std::uint64_t digits, bool& real)
{
    // An optional sign; digits with at most one point, at least one digit in all; then
    // optionally an exponent letter, an optional sign and at least one digit.
    std::size_t i = from;
    // Uses the same grammar as the state machine in Char, checked on a whole field at once. "5.",
    // ".5" and "1.5E+3" pass; "." and "1E" fail.
    if (data[i] == '+' || data[i] == '-')
        ++i;
    std::size_t after = DigitsEnd(digits, i, end);
    bool digitSeen = after > i;
    i = after;
    real = false;
    if (i < end && data[i] == '.') {
        real = true;
        after = DigitsEnd(digits, i + 1, end);
        digitSeen = digitSeen || after > i + 1;
        i = after;
    }
    // A field that starts at its delimiter (from == end) sees no digit, so empty fields always go
    // through Char.
    if (!digitSeen)
        return false;
    if (i < end && IsExponent(data[i])) {
        real = true;
        ++i;
        if (i < end && (data[i] == '+' || data[i] == '-'))
            ++i;
        if (i == end)
            return false;
        // After an exponent letter, DigitsEnd stops at any non-digit, and the final test then
        // rejects the field.
        i = DigitsEnd(digits, i, end);
    }
    return i == end;
}

void ParameterReader::Feed(std::string_view columns, std::uint64_t line)
{
    // Kept so End can place an Unterminated fault on the last line fed.
    m_lastLine = line;
    const std::size_t size = std::min(columns.size(), kParameterColumns);
    // Blanks between parameters change nothing: once the last character that is not a blank
    // has left the reader between parameters, the rest of the line (and its padding) is skipped.
    std::size_t used = size;
    // Trims trailing blanks eight at a time and then singly, so `used` ends one past the last
    // non-blank column, or at 0 for an all-blank line. Without the fast path, `used` stays at
    // `size` and every column goes through Char.
    if (m_fastPath) {
        constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
        while (used >= 8) {
            std::uint64_t word;
            std::memcpy(&word, columns.data() + used - 8, sizeof word);
            if (word != kBlanks)
                break;
            used -= 8;
        }
        while (used > 0 && columns[used - 1] == ' ')
            --used;
    }
    LineMasks masks;
    bool masked = false;
    std::size_t i = 0;
    while (i < size) {
        if (i >= used && m_state == State::Before)
            return;
        if (m_state == State::String) {
            // The string's characters are taken whole, delimiters and all.
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_stringLeft, size - i));
            for (std::size_t k = 0; k < take && m_textLength < kKeptText; ++k)
                Keep(columns[i + k]);
            i += take;
            m_stringLeft -= take;
            // Once the string is finished, only blanks may come before its delimiter.
            if (m_stringLeft == 0)
                m_state = State::AfterString;
            continue;
        }
        if (m_state == State::Done || m_state == State::Failed)
            return;
        if (m_state == State::Before && m_fastPath && m_fastAllowed) {
            // Between parameters: blanks are skipped, and a number followed at once by a
            // delimiter on the same line is taken whole, one after another; anything else is
            // read a character at a time.
            if (!masked) {
                masks = MasksOf(columns.data(), size);
                masked = true;
            }
            bool taken = true;
            while (taken && m_state == State::Before) {
                if (i >= used)
                    return;
                // The padding's blanks stop this before `used` (a column there is no blank).
                i += static_cast<std::size_t>(std::countr_zero(~masks.Blank >> i));
                // The field runs to the next delimiter or blank. It is taken only when a
                // delimiter, not a blank or the line's end, follows at once, the field fits in
                // m_text, and IsNumber accepts it. For "12,x,": at i = 0, end is 2 and 12 is
                // taken; at i = 3, "x" fails IsNumber and goes to Char.
                const std::size_t end =
                    std::min(size, i + static_cast<std::size_t>(std::countr_zero(masks.Stop >> i)));
                bool real = false;
                taken = end < size && columns[end] != ' ' && end - i < kKeptText &&
                        IsNumber(columns.data(), i, end, masks.Digit, real);
                if (!taken)
                    break;
                // A column equal to both delimiters counts as the parameter delimiter, as it does
                // in Char.
                const bool record = columns[end] != m_param;
                // While m_pass is above zero, numbers are skipped without reaching the sink. With
                // m_passPositive set, only plainly positive numbers are skipped, so the first
                // other number is delivered and Delimiter ends the pass.
                if (m_pass > 0 && (!m_passPositive ||
                                   PlainlyPositive(columns.data() + i, columns.data() + end))) {
                    // Let go by: counted, nothing kept.
                    --m_pass;
                    ++m_index;
                    if (record)
                        m_state = State::Done;
                } else {
                    // Loads the field as if Char had read it, then closes it through Delimiter, so
                    // both paths hand over the same Parameter.
                    m_line = line;
                    m_column = static_cast<std::uint32_t>(i + 1);
                    std::memcpy(m_text, columns.data() + i, end - i);
                    m_textLength = end - i;
                    m_real = real;
                    m_state = State::Digits;
                    Delimiter(record, line, static_cast<std::uint32_t>(end + 1));
                }
                i = end + 1;
            }
            // If `taken` is still true, the record delimiter was passed and the state is Done,
            // which the next round returns on. Otherwise the field at i goes to Char, starting
            // from its first non-blank character.
            if (taken)
                continue;
        }
        Char(columns[i], line, static_cast<std::uint32_t>(i + 1));
        ++i;
    }
    // The columns a short line lacks are blanks.
    if (size < kParameterColumns) {
        const std::uint64_t pad = kParameterColumns - size;
        if (m_state == State::String) {
            const std::uint64_t take = std::min(m_stringLeft, pad);
            m_stringLeft -= take;
            if (m_stringLeft == 0)
                m_state = State::AfterString;
        } else if (m_state != State::Done && m_state != State::Failed) {
            Char(' ', line, static_cast<std::uint32_t>(size + 1));
        }
    }
}

void ParameterReader::Char(char c, std::uint64_t line, std::uint32_t column)
{
    if (c == m_param || c == m_record) {
        // A character that is both delimiters reads as the parameter delimiter.
        Delimiter(c != m_param, line, column);
        return;
    }
    const bool blank = c == ' ';
    // The first non-blank character between parameters opens a field. Its position is kept for the
    // Parameter and for NotANumber faults, and everything about the previous field is cleared.
    if (m_state == State::Before) {
        if (blank)
            return;
        m_line = line;
        m_column = column;
        m_textLength = 0;
        m_signed = false;
        m_digitsSeen = false;
        m_real = false;
        m_stringCount = 0;
    } else {
        Keep(c); // blanks inside too: "3    0" shows why it is no number
    }
    switch (m_state) {
    case State::Before:
        Keep(c);
        // m_stringCount builds the number's value in case an H follows: "12H" opens a 12-character
        // string.
        if (IsDigit(c)) {
            m_digitsSeen = true;
            m_stringCount = static_cast<std::uint64_t>(c - '0');
            m_state = State::Digits;
        } else if (c == '+' || c == '-') {
            m_signed = true;
            m_state = State::Sign;
        } else if (c == '.') {
            m_real = true;
            m_state = State::Point;
        } else {
            m_state = State::Bad;
        }
        return;
    case State::Sign:
        if (IsDigit(c)) {
            m_digitsSeen = true;
            m_state = State::Digits;
        } else if (c == '.') {
            m_real = true;
            m_state = State::Point;
        } else {
            m_state = State::Bad;
        }
        return;
    case State::Digits:
        if (IsDigit(c)) {
            // Once the count reaches a sixteenth of the uint64 range it stops growing, so value *
            // 10 + 9 can never wrap.
            if (m_stringCount < std::numeric_limits<std::uint64_t>::max() / 16)
                m_stringCount = m_stringCount * 10 + static_cast<std::uint64_t>(c - '0');
        } else if (c == '.') {
            m_real = true;
            m_state = State::Fraction;
        } else if (IsExponent(c)) {
            m_real = true;
            m_state = State::Exponent;
        } else if (c == 'H' && !m_signed) {
            m_hLine = line;
            m_hColumn = column;
            m_stringLeft = m_stringCount;
            m_state = m_stringLeft == 0 ? State::AfterString : State::String;
        } else if (blank) {
            m_state = State::After;
        } else {
            m_state = State::Bad;
        }
        return;
    case State::Point:
        if (IsDigit(c)) {
            m_digitsSeen = true;
            m_state = State::Fraction;
        } else {
            m_state = State::Bad;
        }
        return;
    case State::Fraction:
        if (IsDigit(c))
            m_digitsSeen = true;
        else if (IsExponent(c))
            m_state = State::Exponent;
        else if (blank)
            m_state = State::After;
        else
            m_state = State::Bad;
        return;
    case State::Exponent:
        if (c == '+' || c == '-')
            m_state = State::ExpSign;
        else if (IsDigit(c))
            m_state = State::ExpDigits;
        else
            m_state = State::Bad;
        return;
    case State::ExpSign:
        m_state = IsDigit(c) ? State::ExpDigits : State::Bad;
        return;
    case State::ExpDigits:
        if (blank)
            m_state = State::After;
        else if (!IsDigit(c))
            m_state = State::Bad;
        return;
    case State::After:
        if (!blank)
            m_state = State::Bad;
        return;
    case State::AfterString:
        // Any text other than blanks after a finished string is a fault at once, reported at the
        // string's H: "3HABCX," fails on X.
        if (!blank)
            Fail(ReadFault::NoDelimiter, m_hLine, m_hColumn);
        return;
    // A Bad field keeps reading until its delimiter, where Delimiter reports NotANumber at the
    // field's start. Feed never calls Char in the String, Done or Failed states.
    case State::Bad:
    case State::String:
    case State::Done:
    case State::Failed:
        return;
    }
}

void ParameterReader::Delimiter(bool record, std::uint64_t line, std::uint32_t column)
{
    // A field that stops partway through a number's form (a lone sign or point, or an exponent
    // letter with no digits) is a fault, as is any Bad field. Before (an empty field), Digits,
    // Fraction, ExpDigits, After and AfterString all close without a fault.
    if (m_state == State::Bad || m_state == State::Sign || m_state == State::Point ||
        m_state == State::Exponent || m_state == State::ExpSign) {
        Fail(ReadFault::NotANumber, m_line, m_column);
        return;
    }
    Parameter parameter;
    parameter.Index = ++m_index;
    std::size_t length = m_textLength;
    while (length > 0 && m_text[length - 1] == ' ')
        --length;
    // Text points into m_text, which the next field overwrites, so a sink that keeps the text must
    // copy it inside Take.
    parameter.Text = std::string_view(m_text, length);
    if (m_state == State::Before) {
        // An empty field is placed at its delimiter's column, a string at its H, and a number at
        // its first character.
        parameter.Kind = ParameterKind::Empty;
        parameter.Line = line;
        parameter.Column = column;
    } else if (m_state == State::AfterString) {
        parameter.Kind = ParameterKind::String;
        parameter.Line = m_hLine;
        parameter.Column = m_hColumn;
    } else {
        // Digits, Fraction, ExpDigits or After: an integer when only a sign and digits (one
        // too long to be kept whole reads as beyond 64 bits).
        parameter.Kind = m_real ? ParameterKind::Real : ParameterKind::Integer;
        if (!m_real && m_textLength >= kKeptText)
            parameter.Text = std::string_view(m_text, kKeptText);
        parameter.Line = m_line;
        parameter.Column = m_column;
    }
    // Delivering any field ends a pass of m_pass fields, so a pass only covers fields in an
    // unbroken run.
    m_pass = 0;
    if (m_sink)
        m_sink->Take(parameter);
    m_textLength = 0;
    // A record delimiter ends the data, and from then on Feed returns as soon as it sees Done.
    m_state = record ? State::Done : State::Before;
}

ReadFault ParameterReader::End()
{
    if (m_state == State::Failed)
        return m_fault;
    // A string still open here means its count ran past the data. Any other state except Done
    // means no record delimiter came, which is reported on the last line fed with column 0. After
    // a Done reading, the None set by Start is returned.
    if (m_state == State::String) {
        Fail(ReadFault::StringPastEnd, m_hLine, m_hColumn);
        return m_fault;
    }
    if (m_state != State::Done) {
        m_fault = ReadFault::Unterminated;
        m_faultLine = m_lastLine;
        m_faultColumn = 0;
        m_faultIndex = m_index + 1;
        m_state = State::Failed;
    }
    return m_fault;
}

std::int64_t Parameter::Integer(bool* overflow) const
{
    if (overflow)
        *overflow = false;
    // A real is truncated toward zero and held within ±9.2e18, just inside the int64 range, so the
    // cast is defined. NaN, the only value unequal to itself, gives 0, and `overflow` is never set
    // for reals.
    if (Kind == ParameterKind::Real) {
        const double value = Real();
        constexpr double kBound = 9.2e18;
        if (!(value == value))
            return 0;
        return value > kBound    ? std::numeric_limits<std::int64_t>::max()
               : value < -kBound ? std::numeric_limits<std::int64_t>::min()
                                 : static_cast<std::int64_t>(value);
    }
    if (Kind != ParameterKind::Integer || Text.empty())
        return 0;
    // Up to 18 digits, with or without a sign, stay below 10^18 and fit in int64 without any
    // check: "-123" gives -123. Anything longer goes to from_chars.
    if (Text.size() <= 19) {
        // Up to 18 digits hold no overflow: read them here.
        std::size_t i = Text[0] == '+' || Text[0] == '-' ? 1 : 0;
        if (i < Text.size() && Text.size() - i <= 18) {
            std::int64_t magnitude = 0;
            for (; i < Text.size() && IsDigit(Text[i]); ++i)
                magnitude = magnitude * 10 + (Text[i] - '0');
            if (i == Text.size())
                return Text[0] == '-' ? -magnitude : magnitude;
        }
    }
    std::int64_t value = 0;
    const char* first = Text.data() + (Text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, Text.data() + Text.size(), value);
    (void)end;
    // A value out of int64's range, or text cut short in m_text, saturates to the limit of its
    // sign. "-9223372036854775809" gives the int64 minimum with *overflow set.
    if (error != std::errc() || Text.size() >= ParameterReader::kKeptText) {
        if (overflow)
            *overflow = true;
        return Text[0] == '-' ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
    }
    return value;
}

double Parameter::Real() const
{
    // Empty and string fields read as 0; integer and real fields both go through RealOf.
    if (Kind != ParameterKind::Integer && Kind != ParameterKind::Real)
        return 0;
    return RealOf(Text);
}

} // namespace engine
