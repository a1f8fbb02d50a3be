// Typed getters and setters of a document, with the write-back rule.
//
// A key's kind follows the last getter or setter that touched it and decides
// how Save writes it. A key with text keeps numbers that are those of its
// text (as a reload of the saved file would give them); a key set by SetInt
// or SetFloat has no text, and its number is its value for every reader.
#include <new>

#include "glue/messages.h"
#include "ini/ini_file.h"
#include "ini/ini_text.h"
#include "util/format.h"
#include "util/wide_string.h"

namespace {

constexpr int32_t kWorkSize = 260;

}  // namespace

// ---- Getters ----

int32_t iniFileClass::GetInt(const char16_t* section, const char16_t* key, int32_t def) {
  if (iniKeyClass* found = FindKey(section, key)) {
    // Only the kind changes. The text stays, so a later GetString still returns it and makes the
    // key text again.
    found->m_nKind = iniKindInteger;
    return found->m_nInteger;
  }
  // Reached just for a missing key, so SetInt adds a new one. Its result is ignored: the caller
  // gets def even when adding fails.
  if (m_nWriteBack != 0) SetInt(section, key, def);
  return def;
}

float iniFileClass::GetFloat(const char16_t* section, const char16_t* key, float def) {
  if (iniKeyClass* found = FindKey(section, key)) {
    found->m_nKind = iniKindReal;
    return found->m_fReal;
  }
  if (m_nWriteBack != 0) SetFloat(section, key, def);
  return def;
}

void iniFileClass::GetString(const char16_t* section, const char16_t* key, const char16_t* def,
                             char16_t* buffer, int32_t size, int32_t letterCase) {
  // Without a buffer the call ends before the lookup, so the key's kind stays and def is not
  // written back.
  if (buffer == nullptr) return;
  if (iniKeyClass* found = FindKey(section, key)) {
    found->GetText(buffer, size);
    // Case is changed in the caller's copy, not in the stored text, and a returned default keeps
    // its case.
    if (letterCase == 1) MakeUpper(buffer);
    else if (letterCase == 2) MakeLower(buffer);
    return;
  }
  if (m_nWriteBack != 0) SetString(section, key, def);
  CopyString(buffer, def, size);
}

int32_t iniFileClass::GetBool(const char16_t* section, const char16_t* key, int32_t def) {
  int32_t result = def;
  if (iniKeyClass* found = FindKey(section, key)) {
    char16_t work[kWorkSize];
    found->GetText(work, kWorkSize);
    if (EqualStrings(work, u"TRUE", 0)) return 1;
    if (EqualStrings(work, u"FALSE", 0)) return 0;
    found->m_nKind = iniKindInteger;
    // Other values count by their integer: "5" gives 1, "yes" gives 0.
    result = found->m_nInteger != 0 ? 1 : 0;
  }
  // Also reached by a found key that is neither word: with write-back on, "5" is replaced by
  // "TRUE", after which GetInt on it gives 0. For a missing key def is returned as given, so 7
  // comes back as 7 though "TRUE" is written.
  if (m_nWriteBack != 0) SetString(section, key, result != 0 ? u"TRUE" : u"FALSE");
  return result;
}

uint32_t iniFileClass::GetHex(const char16_t* section, const char16_t* key, uint32_t def) {
  if (iniKeyClass* found = FindKey(section, key)) {
    char16_t work[kWorkSize];
    found->GetText(work, kWorkSize);
    // Parsing the text, not reading m_nInteger, honours the 0x prefix and the full 32 bits; a key
    // set to -1 by SetInt reads as 0xFFFFFFFF.
    return iniParseUnsigned(work);
  }
  if (m_nWriteBack != 0) SetHex(section, key, def);
  return def;
}

// ---- Setters ----

int32_t iniFileClass::SetInt(const char16_t* section, const char16_t* key, int32_t value) {
  if (iniKeyClass* found = FindKey(section, key)) {
    found->m_nKind = iniKindInteger;
    // Old text must go, since iniKeyValueText prefers text to numbers and would keep returning the
    // former value.
    found->m_pszText = nullptr;
    found->m_nInteger = value;
    // Above 2^24 this may round: 16777217 becomes 16777216.0, while m_nInteger stays exact.
    found->m_fReal = static_cast<float>(value);
    return 1;
  }
  return AddNumberKey(section, key, iniKindInteger, value, static_cast<float>(value));
}

int32_t iniFileClass::SetFloat(const char16_t* section, const char16_t* key, float value) {
  if (iniKeyClass* found = FindKey(section, key)) {
    found->m_nKind = iniKindReal;
    found->m_pszText = nullptr;
    // Truncated and saturated: -2.9 gives -2, 1e10 gives 2147483647.
    found->m_nInteger = iniRealToInteger(value);
    found->m_fReal = value;
    return 1;
  }
  return AddNumberKey(section, key, iniKindReal, iniRealToInteger(value), value);
}

int32_t iniFileClass::SetString(const char16_t* section, const char16_t* key,
                                const char16_t* value) {
  char16_t* text = m_pszEmpty;
  if (!IsEmpty(value)) {
    // Appended before the lookup, so a failure here leaves an existing key with its old value.
    text = AppendText(value);
    if (text == nullptr) {
      dbgPrintError(u"Unable to append string %s to the buffer!", value);
      return 0;
    }
  }
  if (iniKeyClass* found = FindKey(section, key)) {
    found->SetFromText(text);
    return 1;
  }
  // Trimming writes in place, so it is kept to the appended text and away from the shared
  // m_pszEmpty.
  if (text != m_pszEmpty) iniTrim(text);
  return AddTextKey(section, key, text);
}

int32_t iniFileClass::SetBool(const char16_t* section, const char16_t* key, int32_t flag) {
  // Keys point straight at these member texts, so several keys can share one; editing a key's text
  // in place would change them all.
  char16_t* text = flag != 0 ? m_pszTrue : m_pszFalse;
  if (iniKeyClass* found = FindKey(section, key)) {
    found->SetFromText(text);
    return 1;
  }
  return AddTextKey(section, key, text);
}

int32_t iniFileClass::SetHex(const char16_t* section, const char16_t* key, uint32_t value) {
  char16_t work[16];
  // 255 becomes "0x000000ff", 10 characters plus terminator. GetHex reads it back, but
  // iniParseInteger stops at the x, so GetInt gives 0.
  FormatString(work, 16, u"0x%08lx", value);
  char16_t* text = AppendText(work);
  if (text == nullptr) {
    dbgPrintError(u"Unable to append string %s to the buffer!", work);
    return 0;
  }
  if (iniKeyClass* found = FindKey(section, key)) {
    found->SetFromText(text);
    return 1;
  }
  return AddTextKey(section, key, text);
}

int32_t iniFileClass::SetWriteBack(int32_t flag) {
  const int32_t previous = m_nWriteBack;
  m_nWriteBack = flag;
  return previous;
}

// ---- New keys ----

int32_t iniFileClass::AddTextKey(const char16_t* section, const char16_t* key, char16_t* text) {
  char16_t* name = AppendText(key);
  if (name == nullptr) {
    dbgPrintError(u"Unable to append string key name %s to the buffer!", key);
    return 0;
  }
  auto* record = new (std::nothrow) iniKeyClass;
  if (record == nullptr) return 0;
  record->m_pszName = iniTrim(name);
  record->SetFromText(text);
  return AddKey(section, record);
}

int32_t iniFileClass::AddNumberKey(const char16_t* section, const char16_t* key, int32_t kind,
                                   int32_t integer, float real) {
  char16_t* name = AppendText(key);
  if (name == nullptr) {
    dbgPrintError(u"Unable to append string %s to the buffer!", key);
    return 0;
  }
  auto* record = new (std::nothrow) iniKeyClass;
  if (record == nullptr) return 0;
  record->m_pszName = iniTrim(name);
  // The fields are set one by one because SetFromText would force the text kind and derive the
  // numbers from text.
  record->m_nKind = kind;
  record->m_pszText = nullptr;
  record->m_nInteger = integer;
  record->m_fReal = real;
  return AddKey(section, record);
}
