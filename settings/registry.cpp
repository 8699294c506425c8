/*
 * Implements the registry layer over RegistryBackend. It joins key paths, converts between
 * RegistryValue and the bytes each value type stores, and builds read and write operations from
 * these. Each path-taking operation opens or creates its key into a local handle that a KeyCloser
 * guards, calls the backend to query or set data, and lets the guard close the handle on return.
 * Reads turn failures into a default or empty text. CreateKeyValue reports failures through a
 * MessageSink only after its key is closed.
 */
#include "settings/registry.h"

#include <array>
#include <charconv>
#include <limits>
#include <vector>

namespace settings {

// A non-text value returns a static empty string, so the reference never refers to a temporary.
const std::string& RegistryValue::AsText() const
{
    static const std::string kNoText;
    const auto* text = std::get_if<std::string>(&m_value);
    return text ? *text : kNoText;
}

std::int32_t RegistryValue::AsNumber() const
{
    const auto* number = std::get_if<std::int32_t>(&m_value);
    return number ? *number : 0;
}

void PrintTo(const RegistryValue& value, std::ostream* out)
{
    if (value.IsText())
        *out << "Text(\"" << value.AsText() << "\")";
    else if (value.IsNumber())
        *out << "Number(" << value.AsNumber() << ")";
    else
        *out << "Empty";
}

namespace {

// 24 characters hold any 64-bit number with its sign, so to_chars never runs out of room here.
std::string DecimalText(std::int64_t number)
{
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    return std::string(digits.data(), result.ptr);
}

// Closes the key on every path out of an operation, also after a failed open.
class KeyCloser
{
  public:
    // Holds a reference to the handle rather than its value. It therefore closes whatever OpenKey
    // or CreateKey later writes into it, and kNoKey after a failed open.
    KeyCloser(RegistryBackend& registry, KeyHandle& key) : m_registry(registry), m_key(key) {}
    ~KeyCloser() { m_registry.CloseKey(m_key); }
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;

  private:
    RegistryBackend& m_registry;
    KeyHandle& m_key;
};

// Reads exactly four bytes, lowest first: 78 56 34 12 gives 0x12345678, and FF FF FF FF gives -1.
std::int32_t LittleEndianNumber(const std::uint8_t* bytes)
{
    const std::uint32_t bits =
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return static_cast<std::int32_t>(bits);
}

// For example 01 AB 00 gives "01 AB 00"; a count of zero gives "".
std::string HexBytes(const std::uint8_t* bytes, std::size_t count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// The data of `value` written as REG_SZ / REG_EXPAND_SZ: its text and one NUL.
std::vector<std::uint8_t> StringData(const RegistryValue& value)
{
    // A number becomes decimal text: -5 is stored as '-', '5', NUL.
    const std::string text = value.IsNumber() ? DecimalText(value.AsNumber()) : value.AsText();
    std::vector<std::uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    return data;
}

// The data of `value` written as REG_DWORD, or false when a text is not a 32-bit number.
bool NumberData(const RegistryValue& value, std::array<std::uint8_t, 4>& data)
{
    std::int32_t number = 0;
    if (value.IsNumber()) {
        number = value.AsNumber();
    } else if (value.IsText()) {
        const std::string& text = value.AsText();
        // from_chars accepts a leading '-' but no '+' or blank. Out-of-range text such as
        // "3000000000" fails on ec, and "12a" fails because characters are left over. The empty
        // value skips both branches and writes 0.
        const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
        if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
            return false;
    }
    const auto bits = static_cast<std::uint32_t>(number);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return true;
}

Status WriteValue(RegistryBackend& registry, KeyHandle key, const std::string& name, ValueType type,
                  const RegistryValue& value)
{
    if (type == kRegSz || type == kRegExpandSz) {
        const auto data = StringData(value);
        // Guards the cast to the backend's 32-bit size.
        if (data.size() > std::numeric_limits<std::uint32_t>::max())
            return kInvalidParameter;
        return registry.SetValue(key, name, type, data.data(),
                                 static_cast<std::uint32_t>(data.size()));
    }
    if (type == kRegDword) {
        std::array<std::uint8_t, 4> data{};
        if (!NumberData(value, data))
            return kInvalidData;
        return registry.SetValue(key, name, type, data.data(), 4);
    }
    // Other types write nothing and report success.
    return kSuccess;
}

} // namespace

std::string JoinKeyPath(std::string_view first, std::string_view second, std::string_view third,
                        std::string_view fourth)
{
    // The first part is kept even when empty; later empty parts add no separator, so ("", "A", "",
    // "B") gives "A\B".
    std::string path(first);
    for (std::string_view part : {second, third, fourth}) {
        if (part.empty())
            continue;
        if (!path.empty())
            path += '\\';
        path += part;
    }
    // First every doubled backslash becomes one, then every slash a backslash: a slash beside a
    // backslash therefore leaves a doubled backslash, which the registry reads as one.
    std::string joined;
    joined.reserve(path.size());
    for (char c : path) {
        // "A\" joined with "B" gives "A\\B", which this loop turns into "A\B".
        if (c == '\\' && !joined.empty() && joined.back() == '\\')
            continue;
        joined += c;
    }
    for (char& c : joined) {
        if (c == '/')
            c = '\\';
    }
    return joined;
}

RegistryValue ReadSetting(RegistryBackend& registry, std::string_view application,
                          std::string_view section, const std::string& name,
                          std::string_view defaultText, RootKey root, std::string_view base)
{
    const std::string path = JoinKeyPath(base, application, section, {});
    KeyHandle key = kNoKey;
    KeyCloser closer(registry, key);
    // The open's status is ignored. On failure the handle stays kNoKey, so the query fails and
    // leaves the empty text, which the check below replaces with the default.
    registry.OpenKey(root, path, key);
    RegistryValue value;
    ValueType type = kRegNone;
    // A DWORD value comes back as a number and is returned as one; only an empty text or an empty
    // value takes the default.
    QueryValueData(registry, key, name, value, type);
    if (value.IsEmpty() || (value.IsText() && value.AsText().empty()))
        value = RegistryValue::Text(std::string(defaultText));
    return value;
}

Status QueryValueData(RegistryBackend& registry, KeyHandle key, const std::string& name,
                      RegistryValue& value, ValueType& type)
{
    value = RegistryValue::Text({});
    ValueType found = kRegNone;
    std::uint32_t size = 0;
    // The first call only learns the type and size. The second call reads into a buffer of exactly
    // that size.
    Status status = registry.QueryValue(key, name, &found, nullptr, size);
    if (status != kSuccess)
        return status;
    // `type` is left untouched when the size query fails.
    type = found;

    switch (found) {
    case kRegSz:
    case kRegExpandSz:
    case kRegBinary: {
        std::vector<std::uint8_t> data(size);
        status = registry.QueryValue(key, name, nullptr, data.data(), size);
        if (status != kSuccess) {
            value = RegistryValue();
            return status;
        }
        // Keeps only the bytes the read reported, in case the backend returned fewer than the
        // first call announced.
        data.resize(std::min<std::size_t>(size, data.size()));
        if (found == kRegBinary) {
            value = RegistryValue::Text(HexBytes(data.data(), data.size()));
        } else {
            // Only a terminating NUL is dropped: data stored without one keeps its last byte.
            if (!data.empty() && data.back() == 0)
                data.pop_back();
            value = RegistryValue::Text(std::string(data.begin(), data.end()));
        }
        return status;
    }
    case kRegDword: {
        std::array<std::uint8_t, 4> data{};
        // Always asks for four bytes whatever size the first call reported, so a DWORD with any
        // other stored size makes this call fail and the empty text stays.
        size = 4;
        status = registry.QueryValue(key, name, nullptr, data.data(), size);
        if (status == kSuccess)
            value = RegistryValue::Number(LittleEndianNumber(data.data()));
        return status;
    }
    default:
        // `type` already holds the unhandled type here.
        return kUnhandledType;
    }
}

bool WriteSetting(RegistryBackend& registry, std::string_view application, std::string_view section,
                  const std::string& name, std::string_view text, RootKey root,
                  std::string_view base)
{
    const std::string path = JoinKeyPath(base, application, section, {});
    KeyHandle key = kNoKey;
    KeyCloser closer(registry, key);
    // Both this status and the write's status below are dropped; the caller always gets true.
    registry.CreateKey(root, path, key);
    SetValueData(registry, key, name, kRegSz, RegistryValue::Text(std::string(text)));
    return true;
}

Status SetValueData(RegistryBackend& registry, KeyHandle key, const std::string& name,
                    ValueType type, const RegistryValue& value)
{
    return WriteValue(registry, key, name, type, value);
}

bool ReadValueText(RegistryBackend& registry, RootKey root, const std::string& keyPath,
                   const std::string& name, std::string& text)
{
    KeyHandle key = kNoKey;
    KeyCloser closer(registry, key);
    if (registry.OpenKey(root, keyPath, key) != kSuccess) {
        text.clear();
        return false;
    }
    std::array<std::uint8_t, kValueTextBufferSize> buffer{};
    std::uint32_t size = kValueTextBufferSize;
    ValueType type = kRegNone;
    if (registry.QueryValue(key, name, &type, buffer.data(), size) != kSuccess) {
        text.clear();
        return false;
    }
    // Clamps the size, because a value too large for the buffer fails above with kMoreData and the
    // reported size is never used.
    size = std::min(size, kValueTextBufferSize);
    if (type == kRegSz) {
        std::size_t length = size;
        // Only one final NUL is removed, so "ab\0\0" gives "ab\0".
        if (length > 0 && buffer[length - 1] == 0)
            --length;
        text.assign(reinterpret_cast<const char*>(buffer.data()), length);
    } else if (type == kRegDword) {
        std::array<char, 8> digits{};
        const auto bits = static_cast<std::uint32_t>(LittleEndianNumber(buffer.data()));
        // Eight hex digits cover any 32-bit value, with no leading zeros: 255 gives "&hFF" and -1
        // gives "&hFFFFFFFF".
        const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), bits, 16);
        text = "&h";
        for (const char* c = digits.data(); c != result.ptr; ++c)
            text += static_cast<char>(*c >= 'a' ? *c - 'a' + 'A' : *c);
    }
    return true;
}

std::string KeyFailureMessage(std::string_view heading, std::string_view keyPath,
                              std::string_view name, Status status)
{
    std::string text(heading);
    text += "\r\n\r\nClef : ";
    text += keyPath;
    text += '\\';
    text += name;
    text += "\r\n\r\nCode d'erreur : ";
    // Negative statuses keep their sign; kUnhandledType shows as -1.
    text += DecimalText(status);
    return text;
}

void CreateKeyValue(RegistryBackend& registry, MessageSink& messages, RootKey root,
                    const std::string& keyPath, const std::string& name, ValueType type,
                    const RegistryValue& value)
{
    // Called before anything is opened, so an unexpected root shows its notice first and is then
    // used unchanged.
    const RootKey realRoot = RealRootHandle(messages, root);
    Status createStatus = kSuccess;
    Status writeStatus = kSuccess;
    {
        KeyHandle key = kNoKey;
        KeyCloser closer(registry, key);
        createStatus = registry.CreateKey(realRoot, keyPath, key);
        if (type == kRegSz || type == kRegDword)
            writeStatus = WriteValue(registry, key, name, type, value);
    }
    // When both steps failed, only the creation failure is shown.
    if (createStatus != kSuccess)
        messages.ShowMessage(KeyFailureMessage(kCreateFailureHeading, keyPath, name, createStatus),
                             std::string(kWriteFailureCaption), MessageIcon::Error);
    else if (writeStatus != kSuccess)
        messages.ShowMessage(KeyFailureMessage(kWriteFailureHeading, keyPath, name, writeStatus),
                             std::string(kWriteFailureCaption), MessageIcon::Error);
}

RootKey RealRootHandle(MessageSink& messages, RootKey root)
{
    if (root == kHkeyUsers || root == kHkeyCurrentUser || root == kHkeyLocalMachine)
        return root;
    // The root is cast to a signed number, so 0x80000000 shows as -2147483648.
    messages.ShowMessage("HandleReel : clef non prévue : " +
                             DecimalText(static_cast<std::int32_t>(root)),
                         std::string(kProgramTitle), MessageIcon::None);
    return root;
}

} // namespace settings
