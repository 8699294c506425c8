#pragma once

// The registry access layer: operations that take key paths and value names as text, open and
// close their key themselves and convert value data by its type. Written once over
// RegistryBackend; statuses are returned by value, nothing throws.

#include "settings/interaction.h"
#include "settings/registry_backend.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace settings {

// What a read yields: empty, a text, or a 32-bit signed number.
class RegistryValue
{
  public:
    RegistryValue() = default;
    static RegistryValue Text(std::string text) { return RegistryValue(std::move(text)); }
    static RegistryValue Number(std::int32_t number) { return RegistryValue(number); }

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(m_value); }
    bool IsText() const { return std::holds_alternative<std::string>(m_value); }
    bool IsNumber() const { return std::holds_alternative<std::int32_t>(m_value); }
    // The text; "" unless IsText().
    const std::string& AsText() const;
    // The number; 0 unless IsNumber().
    std::int32_t AsNumber() const;

    bool operator==(const RegistryValue&) const = default;

  private:
    explicit RegistryValue(std::string text) : m_value(std::move(text)) {}
    explicit RegistryValue(std::int32_t number) : m_value(number) {}

    std::variant<std::monostate, std::string, std::int32_t> m_value;
};

// Prints `Empty`, `Text("...")` or `Number(7)`; used by test failure messages.
void PrintTo(const RegistryValue& value, std::ostream* out);

// Joins up to four parts with backslashes, skipping empty parts after the first, then turns every
// doubled backslash into one and every "/" into "\". A backslash at either end stays.
// JoinKeyPath("SOFTWARE", "Brevantix V1.00", "Settings", "") gives SOFTWARE\Brevantix
// V1.00\Settings.
std::string JoinKeyPath(std::string_view first, std::string_view second, std::string_view third,
                        std::string_view fourth);

// Reads the value `name` of the key JoinKeyPath(base, application, section, "") under `root`.
// Never fails: a missing key or value, an empty text, an empty value or any failure gives the
// default text. Creates nothing.
RegistryValue ReadSetting(RegistryBackend& registry, std::string_view application,
                          std::string_view section, const std::string& name,
                          std::string_view defaultText, RootKey root, std::string_view base);

// Reads the value `name` of an open key and converts it by its type:
//   REG_SZ, REG_EXPAND_SZ: the text without its terminating NUL (no expansion);
//   REG_BINARY: every byte as two upper-case hex digits, separated by one blank ("01 AB 00");
//   REG_DWORD: the little-endian 32-bit signed number.
// `value` starts as the empty text; `type` gets the value's type once it is known. Returns the
// status of the last platform call: on a failed size query the value stays the empty text; on a
// failed data read a string or binary value becomes empty, a number stays the empty text. Any
// other type gives kUnhandledType and the empty text.
Status QueryValueData(RegistryBackend& registry, KeyHandle key, const std::string& name,
                      RegistryValue& value, ValueType& type);

// Creates (or opens) the key JoinKeyPath(base, application, section, "") under `root` with every
// missing key above it and stores `text` there as REG_SZ with its NUL. Always returns true:
// failures are neither reported nor retried.
bool WriteSetting(RegistryBackend& registry, std::string_view application, std::string_view section,
                  const std::string& name, std::string_view text, RootKey root,
                  std::string_view base);

// Stores `value` as `name` in an open key:
//   REG_SZ, REG_EXPAND_SZ: the text and one NUL (a number is written in decimal digits);
//   REG_DWORD: four bytes, little-endian (a text must be a decimal 32-bit number, otherwise
//   nothing is written and the status is kInvalidData; the empty value writes 0).
// Returns the platform's status; for any other type nothing is written and the status is 0.
Status SetValueData(RegistryBackend& registry, KeyHandle key, const std::string& name,
                    ValueType type, const RegistryValue& value);

// The longest data ReadValueText reads, in bytes.
inline constexpr std::uint32_t kValueTextBufferSize = 1024;

// Reads the value `name` of `keyPath` under `root` into `text`, with a buffer of 1024 bytes.
// A REG_SZ value gives its bytes without a final NUL; a REG_DWORD value gives "&h" and its
// upper-case hexadecimal digits; for other types `text` is left as passed. Returns false with
// `text` emptied when the key can't be opened, the value is missing or its data is larger than
// the buffer. Shows nothing.
bool ReadValueText(RegistryBackend& registry, RootKey root, const std::string& keyPath,
                   const std::string& name, std::string& text);

// Creates (or opens) `keyPath` under RealRootHandle(root) and writes `value` there with the rules
// of SetValueData, restricted to REG_SZ and REG_DWORD (another type writes nothing). The write is
// tried even when the creation failed. A failure is shown through `messages` (the creation's
// first), and the caller learns nothing of it.
void CreateKeyValue(RegistryBackend& registry, MessageSink& messages, RootKey root,
                    const std::string& keyPath, const std::string& name, ValueType type,
                    const RegistryValue& value);

// The caption and headings of CreateKeyValue's failure message.
inline constexpr std::string_view kWriteFailureCaption =
    "Erreur d'écriture de la Base des registres";
inline constexpr std::string_view kCreateFailureHeading = "ERREUR DE CREATION DE CLEF";
inline constexpr std::string_view kWriteFailureHeading = "ERREUR D'ECRITURE DE CLEF";

// The five lines of CreateKeyValue's failure message, joined by CR LF.
std::string KeyFailureMessage(std::string_view heading, std::string_view keyPath,
                              std::string_view name, Status status);

// HKEY_USERS, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are returned as they are. Any other root
// shows "HandleReel : clef non prévue : " and its value as a signed decimal number, then is
// returned unchanged.
RootKey RealRootHandle(MessageSink& messages, RootKey root);

} // namespace settings
