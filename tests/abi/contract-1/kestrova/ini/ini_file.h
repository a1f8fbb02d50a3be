#pragma once
// INI documents: one configuration file held in memory as an ordered list of
// sections, each an ordered list of keys.
//
// The records' fields, and their order, are part of the module contract: the
// options and version holders hand their documents to plug-in modules, which
// use them directly.
//
// Text format read:
//   - UTF-16LE when the file starts with the mark FF FE (the mark becomes a
//     blank) or its first character has a zero high byte; UTF-8 with its
//     mark, or when its bytes are well-formed UTF-8 with one above 0x7F;
//     otherwise 8-bit text in the ANSI code page. A zero byte of an 8-bit
//     file, or a zero character of a UTF-16 one, is skipped.
//   - A line ends at CR LF, at a lone LF or at a lone CR.
//   - Lines are trimmed of white space; empty lines are skipped.
//   - "[name]" (or "[name" without the bracket) starts a section; the key
//     lines "name = value" that follow belong to it, up to the next line that
//     begins with "[" or "#". Lines beginning with ";" and lines without "="
//     are ignored there; a key line is split at its first "=".
//   - "#include file" (keyword in any case, one blank, then the file name, or
//     a name in double quotes that may hold blanks) reads that file into the
//     document after the current one; any other "#" line is ignored, and both
//     end the current section's key lines. The name may separate its folders
//     as the platform's users type them ('/' on POSIX) or with backslashes.
//   - The first section of a name, and the first key of a name within a
//     section, win; later ones are reported and dropped.
// Text format written: UTF-16LE with the mark, CR LF, "[name]", one line per
// key "name=value" in the key's kind, then an empty line, for each section.
//
// Names of sections and keys compare without regard to case (A-Z only); an
// empty name is never found. Every lookup starts at the list's cursor and
// leaves it on the match, so even reads move an enumeration in progress.
//
// Memory: every name and text lives in one text buffer whose capacity is
// fixed at creation (the file's size plus the extra room); it only grows at
// its end and is emptied as a whole by Clear. Records come from the module's
// allocation functions. No locking: owners serialise use of a document.
#include <cstddef>
#include <cstdint>

#include <kestrova/util/cursor_list.h>
#include <kestrova/util/str_buffer.h>

struct iniParseState;

// The form in which a key is saved; set by the last getter or setter that
// touched it.
enum iniKeyKind : int32_t {
  iniKindText = 0,     // its text
  iniKindInteger = 1,  // its integer, in decimal
  iniKindReal = 2,     // its real, in fixed notation with six decimals
};

// Extra text room every creator in the system reserves for includes, new
// names and new values.
inline constexpr int32_t iniDefaultExtraRoom = 0xF000;

// The not-read flag (m_nNotRead) of a document whose file is there but
// could not be read whole: access refused, locked by another process, a
// folder at that name, too large for the document, a failed read. Save
// never replaces that file with what the document holds in its stead.
inline constexpr int32_t iniNotReadUnreadable = 2;
// What a holder of such a document says when it keeps the file (the file's
// name for %s).
inline constexpr char16_t iniKeptUnreadableText[] = u"File %s could not be read: it is kept as it is, not saved!";

// Characters in a path buffer, terminator included.
inline constexpr int32_t iniPathSize = 260;

class iniListIndex;
class iniLookupIndex;

class iniKeyClass {
 public:
  // Makes the key a text key (a key whose value is its number keeps its
  // kind) and copies its text into buffer (size characters in all, always
  // terminated): the text, "" when it is empty, or the number as it would be
  // saved when the key has no text.
  void GetText(char16_t* buffer, int32_t size);

  // Gives the key the value text as read from a file: kind text; the integer
  // is text's leading decimal integer (saturating, 0 when none) and the real
  // its leading decimal number (0 when none). text must stay valid as long
  // as the key (it lives in the document's text buffer). A null or empty
  // text gives no text (null) and 0 for both numbers.
  void SetFromText(char16_t* text);

  char16_t* m_pszName;  // in the text buffer; the list's lookup name
  int32_t m_nKind;      // iniKeyKind
  // The value as text: in the text buffer or one of the document's constant
  // texts. Null for an empty value (kind text), and for a key whose value is
  // its number (built by SetInt or SetFloat, or changed by them since).
  char16_t* m_pszText;
  int32_t m_nInteger;
  float m_fReal;
};

class iniSectionClass {
 public:
  // The key of that name, or null. Moves the key list's cursor.
  iniKeyClass* FindKey(const char16_t* key);
  int32_t HasKey(const char16_t* key);
  int32_t GetKeyCount() const;
  // Puts the key cursor on the first key: 0, or -1 when there are none.
  int32_t FirstKey();
  // Moves the key cursor on: nonzero while it is on a key.
  int32_t NextKey();
  // Copies the name of the key under the cursor (nothing without a cursor).
  void GetKeyName(char16_t* buffer, int32_t size);
  // For n = 1, 2, ...: the last n for which the key named by format and n
  // exists (0 when the first is missing or the name comes out empty).
  int32_t CountNumberedKeys(const char16_t* format);
  // Appends key at the end. 0 for null, 0 when a key of that name exists
  // (key is not taken), 0 when memory runs out (not taken); 1 when the
  // section now owns key.
  int32_t AddKey(iniKeyClass* key);
  // Unlinks and frees the key; nothing when it is missing. The cursor moves
  // to the following key, or to the preceding one when the last was removed.
  void RemoveKey(const char16_t* key);

  // Frees every key record.
  void DeleteKeys();

  char16_t* m_pszName;  // in the text buffer; the list's lookup name
  CursorList m_Keys;    // iniKeyClass records, in document order
};

class iniFileClass {
 public:
  // An empty document with no text buffer (nothing can be added to it).
  iniFileClass();
  // Load(name, writeBack, noRead, extraRoom).
  iniFileClass(const char16_t* name, int32_t writeBack, int32_t noRead,
               int32_t extraRoom = iniDefaultExtraRoom);
  // Release().
  ~iniFileClass();
  iniFileClass(const iniFileClass&) = delete;
  iniFileClass& operator=(const iniFileClass&) = delete;

  // ---- The document (creation, reading, saving) ----

  // Makes this the document of the file `name` (MakePathExt with the default
  // extension "INI": a bare name gets ".\" before it, ".INI" when it has no
  // extension). Whatever the document held before is released. The text
  // buffer gets room for the file's size in bytes as the file manager
  // reports it (0 when absent, or without a file manager) plus extraRoom
  // characters. Unless noRead is nonzero the file is read (Parse); the
  // not-read flag is 0 when it was read, 1 when nothing was read (no such
  // file, an empty one, noRead), iniNotReadUnreadable when the file is there
  // but could not be read whole (the file manager's open reports why, or
  // "Unable to read file %s (%s)!" with the system's reason for a read that
  // failed or a file larger than the document can hold). writeBack sets the
  // write-back flag (see GetInt).
  void Load(const char16_t* name, int32_t writeBack, int32_t noRead,
            int32_t extraRoom = iniDefaultExtraRoom);
  // Clears the document and frees its text buffer and constant texts.
  // Safe to call twice; the destructor calls it.
  void Release();
  // Clear, then Parse of the document's own file: 1 when it was read. A
  // file that is there but cannot be read sets the not-read flag to
  // iniNotReadUnreadable; one read whole takes that value back to 0.
  int32_t Reload();
  // Removes every section and key and zero-fills the text buffer; capacity,
  // file name and flags stay.
  void Clear();
  // Writes the document to its file, or, when name is given, to
  // MakePathExt(name, "INI"), which becomes its file. The file is written in
  // full under a temporary name in the same folder and then put in place of
  // the old one in one step, so that a failed or interrupted save leaves the
  // previous file whole (platform/file_replace.h: on POSIX a symbolic link
  // is saved through to its target and the file keeps its permissions; a
  // new file is readable by its owner only). A file that already holds
  // exactly that text is left as it is (nothing is created or renamed, its
  // time stays). 1 when the file holds the text; 0 (the old file untouched,
  // no temporary left behind) when it cannot be created or written, or when
  // the player made it read-only (it is kept, and a warning says so). Saves
  // of one file from several threads or processes follow one another. Moves
  // the list cursors. 0, and nothing written, while the not-read flag is
  // iniNotReadUnreadable: the file is kept as it is (a save under another
  // name is a save of a file not read, flag 1, and goes ahead).
  int32_t Save(const char16_t* name = nullptr);
  // Reads the file `name` (passed to the file manager unchanged) and its
  // includes into the document: 1 when the file itself was read, 0 when it
  // could not be opened or held nothing. Includes are read after the file,
  // depth first, into the buffer's remaining room; a file already being
  // read on the current include path is skipped, so include cycles end.
  int32_t Parse(const char16_t* name);

  // ---- Typed access (the write-back rule) ----
  // Getters return the key's value and set its kind; a key that is missing
  // (or whose section is) gives the default, and, while the write-back flag
  // is set, the default is stored with the matching setter first. Getters
  // never fail.

  int32_t GetInt(const char16_t* section, const char16_t* key, int32_t def);
  float GetFloat(const char16_t* section, const char16_t* key, float def);
  // Copies the value into buffer (size characters in all); a found value is
  // converted to upper case (letterCase 1) or lower case (2), a default is
  // copied unchanged. Nothing at all when buffer is null.
  void GetString(const char16_t* section, const char16_t* key, const char16_t* def,
                 char16_t* buffer, int32_t size, int32_t letterCase = 0);
  // "TRUE" gives 1 and "FALSE" 0 (any case); any other value gives whether
  // its integer is nonzero and makes it an integer key. A missing key gives
  // def unchanged. With write-back, the last two cases store "TRUE" or
  // "FALSE" for the result.
  int32_t GetBool(const char16_t* section, const char16_t* key, int32_t def);
  // The value as an unsigned number in the base of its prefix ("0x"/"0X"
  // hexadecimal, "0" octal, else decimal); 0 when there is none, 0xFFFFFFFF
  // on overflow. With write-back a missing key is stored as "0x%08lx".
  uint32_t GetHex(const char16_t* section, const char16_t* key, uint32_t def);

  // Setters: 1 on success; 0 with "Unable to append string %s to the
  // buffer!" or "Unable to append string key name %s to the buffer!"
  // (dbgPrintError) when the text buffer has no room, and 0 when memory runs
  // out. A new key (and a new section) goes to the end of its list.
  // SetInt, SetFloat and SetBool on an existing key use no text room;
  // SetString with a non-empty value and SetHex append their text every time.
  int32_t SetInt(const char16_t* section, const char16_t* key, int32_t value);
  int32_t SetFloat(const char16_t* section, const char16_t* key, float value);
  int32_t SetString(const char16_t* section, const char16_t* key, const char16_t* value);
  int32_t SetBool(const char16_t* section, const char16_t* key, int32_t flag);
  int32_t SetHex(const char16_t* section, const char16_t* key, uint32_t value);
  // Sets the write-back flag; returns the previous one.
  int32_t SetWriteBack(int32_t flag);

  // ---- Tests ----
  int32_t HasSection(const char16_t* section);
  int32_t HasKey(const char16_t* section, const char16_t* key);
  iniKeyClass* FindKey(const char16_t* section, const char16_t* key);
  // The section record, or null. Moves the section cursor.
  iniSectionClass* FindSection(const char16_t* section);

  // ---- Enumeration (on the lists' cursors) ----
  int32_t GetSectionCount() const;
  // Cursor on the first section: 0, or -1 when there is none.
  int32_t FirstSection();
  // Cursor on the next section: nonzero while it is on one.
  int32_t NextSection();
  // Copies the name under the cursor (nothing without a cursor).
  void GetSectionName(char16_t* buffer, int32_t size);
  // The cursor's index counted from 0, -1 when there is no cursor.
  int32_t GetSectionIndex() const;
  int32_t CountNumberedSections(const char16_t* format);
  int32_t GetKeyCount(const char16_t* section);
  // 0, or -1 when the section has no keys (0 also when it is missing).
  int32_t FirstKey(const char16_t* section);
  void NextKey(const char16_t* section);
  void GetKeyName(const char16_t* section, char16_t* buffer, int32_t size);
  int32_t CountNumberedKeys(const char16_t* section, const char16_t* format);

  // ---- Editing ----
  // Gives the section a copy of newName (no test for a clash): nonzero on
  // success, 0 when it is missing or the text buffer is full.
  int32_t RenameSection(const char16_t* newName, const char16_t* section);
  // The section becomes the first (cursor on it, index 0).
  void MoveSectionToFront(const char16_t* section);
  // Unlink and free; their texts stay in the buffer until Clear. The cursor
  // moves to the following record, or the preceding one after the last.
  void RemoveKey(const char16_t* section, const char16_t* key);
  void RemoveSection(const char16_t* section);

  // Appends key (a record from new) to the section, creating the section at
  // the end when it is missing: 0 for null, 0 when the text buffer or memory
  // runs out ("Unable to append string %s to the buffer!", "Unable to append
  // section %s to the list!"); 1 otherwise, also when the section already
  // has a key of that name. The document always takes key: it is freed at
  // once when it was not appended.
  int32_t AddKey(const char16_t* section, iniKeyClass* key);

  // ---- Fields (module contract, in this order) ----
  char16_t m_szFileName[iniPathSize];  // full path of the document's file
  CursorList m_Sections;               // iniSectionClass records, in document order
  strBufferClass m_Text;               // every name and text of the document
  int32_t m_nWriteBack;                // nonzero: a getter's miss stores its default
  int32_t m_nNotRead;                  // 1 when Load read nothing, iniNotReadUnreadable (see there)
  char16_t* m_pszEmpty;                // owned "" (no key holds it: an empty value has no text)
  char16_t* m_pszTrue;                 // owned "TRUE"
  char16_t* m_pszFalse;                // owned "FALSE"

 private:
  // Frees every section and key record and empties the section list (the
  // text buffer is left as it is).
  void DeleteSections();
  // Reads name and its includes: the result of name itself, 1 read, 0
  // nothing to read (missing or empty), -1 there but not read whole
  // (reported).
  int32_t ParseAll(const char16_t* name, iniParseState& state);
  // Reads one file into the buffer's free room and collects its sections;
  // appends its include arguments to the state's list. 1 when read. own:
  // the document's own file, read whole or not at all (-1, reported, the
  // room left as it was); an include is cut at the room left (0 when
  // nothing could be read).
  int32_t ParseOne(const char16_t* name, iniParseState& state, bool own);
  // Parse for Load, whose text buffer was not zero-filled from *unfilled
  // on: the first read zero-fills what it leaves and sets *unfilled to null;
  // when no read did, *unfilled is left for Load to zero-fill. The result
  // is ParseAll's.
  int32_t ParseUnfilled(const char16_t* name, char16_t** unfilled);
  void ReadKeys(iniSectionClass* section, char16_t*& cursor, const char16_t* end,
                const char16_t* fileName, iniParseState& state);
  // The first-wins test of a new section name: 1 when a section of that
  // name exists (the cursor then on it, as a list search leaves it).
  int32_t HasSectionWhileParsing(const char16_t* name, iniParseState& state);
  // Copies text into the buffer: the copy, or null when it does not fit.
  char16_t* AppendText(const char16_t* text);
  // A new key from name and value (both copied into the buffer) or null,
  // with the setters' reports.
  int32_t AddTextKey(const char16_t* section, const char16_t* key, char16_t* text);
  int32_t AddNumberKey(const char16_t* section, const char16_t* key, int32_t kind,
                       int32_t integer, float real);
  // The lookup indexes beside the lists (made on first use; null when
  // memory runs out, and lookups then search the lists).
  iniLookupIndex* Lookup();
  iniListIndex* KeysIndex(const iniSectionClass* section);
};

// The layout modules see, 32-bit Windows and 64-bit Linux: changing it makes
// a new module contract (interfaces/abi_contract.h). State of the document
// code's own, such as the lookup indexes, lives outside these records
// (ini/ini_lookup_table.h).
static_assert(sizeof(iniKeyClass) == (sizeof(void*) == 4 ? 20 : 32));
static_assert(offsetof(iniKeyClass, m_nKind) == sizeof(void*) && offsetof(iniKeyClass, m_pszText) == (sizeof(void*) == 4 ? 8 : 16));
static_assert(offsetof(iniKeyClass, m_nInteger) == (sizeof(void*) == 4 ? 12 : 24) && offsetof(iniKeyClass, m_fReal) == (sizeof(void*) == 4 ? 16 : 28));
static_assert(sizeof(iniSectionClass) == (sizeof(void*) == 4 ? 24 : 40) && offsetof(iniSectionClass, m_Keys) == sizeof(void*));
static_assert(sizeof(iniFileClass) == (sizeof(void*) == 4 ? 576 : 616));
static_assert(offsetof(iniFileClass, m_Sections) == 520 && offsetof(iniFileClass, m_Text) == (sizeof(void*) == 4 ? 540 : 552));
static_assert(offsetof(iniFileClass, m_nWriteBack) == (sizeof(void*) == 4 ? 556 : 584) && offsetof(iniFileClass, m_nNotRead) == (sizeof(void*) == 4 ? 560 : 588));
static_assert(offsetof(iniFileClass, m_pszEmpty) == (sizeof(void*) == 4 ? 564 : 592) && offsetof(iniFileClass, m_pszFalse) == (sizeof(void*) == 4 ? 572 : 608));
