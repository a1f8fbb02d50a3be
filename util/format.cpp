// The printf-style formatter over UTF-16.
#include "util/format.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/text.h"

namespace {

// Turns a format and its typed arguments into UTF-16 text in one pass. Format copies the literal
// runs, ParseDirective fills a Directive from what follows a '%', TakeStars replaces '*' by
// arguments, and FormatOne picks a writer from the conversion and the kind the argument really
// has. The writers work out prefix, zeros and body and hand them to EmitField, which pads them and
// sends them to Output, where the bounded and the growing destination are told apart. Stars and
// values share one ArgCursor, so arguments must be taken in the order width, precision, value.
constexpr int32_t kMaxField = 4096;  // largest width or precision honoured

// Where the characters go: a caller's bounded buffer or a growing string.
class Output {
 public:
  // One character is kept back for the terminator, so size must be at least 1; a size of 1 leaves
  // no room and Full() is true from the start.
  Output(char16_t* buffer, int32_t size) : m_buffer(buffer), m_room(size - 1) {}
  explicit Output(std::u16string* text) : m_text(text) {}

  // A growing string is never full; a bounded buffer is full once only the terminator's place is
  // left.
  bool Full() const { return m_text == nullptr && m_written >= m_room; }
  int32_t Written() const { return m_written; }

  void Put(const char16_t* s, size_t n) {
    if (m_text != nullptr) {
      m_text->append(s, n);
      m_written += static_cast<int32_t>(n);
      return;
    }
    // What does not fit is dropped without an error, and m_written counts only what was stored.
    // This keeps m_written <= m_room, on which Take and Terminate rely.
    size_t take = Take(n);
    std::memcpy(m_buffer + m_written, s, take * sizeof(char16_t));
    m_written += static_cast<int32_t>(take);
  }

  // ASCII text (number digits) widened.
  void PutAscii(const char* s, size_t n) {
    if (m_text != nullptr) {
      // The cast to unsigned char keeps a byte above 127 from being sign-extended into a 0xFFxx
      // unit.
      for (size_t i = 0; i < n; ++i) m_text->push_back(static_cast<unsigned char>(s[i]));
      m_written += static_cast<int32_t>(n);
      return;
    }
    size_t take = Take(n);
    for (size_t i = 0; i < take; ++i) m_buffer[m_written + i] = static_cast<unsigned char>(s[i]);
    m_written += static_cast<int32_t>(take);
  }

  void Repeat(char16_t c, size_t n) {
    if (m_text != nullptr) {
      m_text->append(n, c);
      m_written += static_cast<int32_t>(n);
      return;
    }
    size_t take = Take(n);
    for (size_t i = 0; i < take; ++i) m_buffer[m_written + i] = c;
    m_written += static_cast<int32_t>(take);
  }

  void Terminate() {
    // m_written is at most size - 1, so the terminator always lands inside the buffer. A growing
    // string has no m_buffer and needs none.
    if (m_buffer != nullptr) m_buffer[m_written] = 0;
  }

 private:
  size_t Take(size_t n) const {
    size_t room = static_cast<size_t>(m_room - m_written);
    return n < room ? n : room;
  }

  char16_t* m_buffer = nullptr;
  int32_t m_room = 0;
  std::u16string* m_text = nullptr;
  int32_t m_written = 0;
};

// One parsed conversion. Once TakeStars has run, width lies in 0..4096 and precision in -1..4096;
// EmitField and the digit buffer of FormatReal depend on these ranges.
struct Directive {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  bool widthStar = false, precisionStar = false;
  int32_t width = 0;
  int32_t precision = -1;  // -1: none given
  int32_t bits = 0;        // forced by hh, h, ll; 0: the value decides
  char16_t conversion = 0;
};

class ArgCursor {
 public:
  // A null args counts as an empty list, whatever count says.
  ArgCursor(const FormatArg* args, int32_t count) : m_args(args), m_count(args ? count : 0) {}
  const FormatArg* Next() { return m_next < m_count ? &m_args[m_next++] : nullptr; }

 private:
  const FormatArg* m_args;
  int32_t m_count;
  int32_t m_next = 0;
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int32_t ParseNumber(const char16_t*& p) {
  int32_t n = 0;
  for (; IsDigit(*p); ++p) {
    // Once n exceeds the limit, further digits are consumed but no longer added, so n cannot
    // overflow: "99999" stops growing at 9999 and is returned as 4096. Without digits the result
    // is 0 and p stays where it was.
    if (n <= kMaxField) n = n * 10 + (*p - u'0');
  }
  return n < kMaxField ? n : kMaxField;
}

// Parses the conversion after a '%'. Returns the position after it, or null
// when the format ends first.
const char16_t* ParseDirective(const char16_t* p, Directive& directive) {
  // Flags may come in any order and be repeated. A leading '0' is taken here and not as part of
  // the width, so "%08d" gives zero = true and width 8.
  for (;; ++p) {
    if (*p == u'-') directive.left = true;
    else if (*p == u'+') directive.plus = true;
    else if (*p == u' ') directive.space = true;
    else if (*p == u'0') directive.zero = true;
    else if (*p == u'#') directive.alt = true;
    else break;
  }
  if (*p == u'*') {
    directive.widthStar = true;
    ++p;
  } else {
    directive.width = ParseNumber(p);
  }
  if (*p == u'.') {
    ++p;
    if (*p == u'*') {
      directive.precisionStar = true;
      ++p;
    } else {
      // A '.' without digits gives precision 0, which differs from -1: "%.f" writes no decimals,
      // "%f" writes six.
      directive.precision = ParseNumber(p);
    }
  }
  // The doubled prefixes are tested before the single ones; otherwise "hh" would be read as "h"
  // with a second 'h' as its conversion.
  if (p[0] == u'h' && p[1] == u'h') directive.bits = 8, p += 2;
  else if (p[0] == u'h') directive.bits = 16, p += 1;
  else if (p[0] == u'l' && p[1] == u'l') directive.bits = 64, p += 2;
  else if (p[0] == u'l') p += 1;  // long is 32 bits, as on Windows
  if (*p == 0) return nullptr;
  directive.conversion = *p;
  return p + 1;
}

bool IsKnownConversion(char16_t c) {
  switch (c) {
    case u'd': case u'i': case u'u': case u'x': case u'X': case u'c':
    case u's': case u'f': case u'F': case u'p': case u'%':
      return true;
    default:
      return false;
  }
}

bool IsNumber(const FormatArg& a) {
  return a.kind == FormatArg::kSigned || a.kind == FormatArg::kUnsigned ||
         a.kind == FormatArg::kReal;
}

bool IsText(const FormatArg& a) {
  // A null pointer counts as text so that it comes out as "(null)"; FormatOne makes an exception
  // for %p.
  return a.kind == FormatArg::kWide || a.kind == FormatArg::kNarrow ||
         (a.kind == FormatArg::kPointer && a.p == nullptr);
}

// An integer argument as 64 bits, and whether its value fits in 32 bits (as
// a signed value for signed arguments, unsigned for unsigned ones).
struct RawInteger {
  uint64_t bits;
  bool fits32;
};

RawInteger ToRawInteger(const FormatArg& a) {
  switch (a.kind) {
    case FormatArg::kSigned:
      return {static_cast<uint64_t>(a.i), a.i >= INT32_MIN && a.i <= INT32_MAX};
    // The argument's own signedness decides the fit: 0xFFFFFFFFu fits, so %d later reads it as the
    // 32-bit value -1.
    case FormatArg::kUnsigned:
      return {a.u, a.u <= UINT32_MAX};
    case FormatArg::kPointer: {
      auto v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a.p));
      return {v, v <= UINT32_MAX};
    }
    case FormatArg::kReal: {
      // Truncated toward zero, saturating; NaN gives 0.
      double d = a.d;
      int64_t v = 0;
      // The range tests come before the casts because converting a double that the integer type
      // cannot hold is undefined. Values from 2^63 up to 2^64 fit only the unsigned type. A real
      // of 3e9 does not fit as a signed 32-bit value, so %d writes 3000000000 in full.
      if (std::isnan(d)) v = 0;
      else if (d >= 18446744073709551616.0) return {UINT64_MAX, false};
      else if (d >= 9223372036854775808.0) return {static_cast<uint64_t>(d), false};
      else if (d <= -9223372036854775808.0) v = INT64_MIN;
      else v = static_cast<int64_t>(d);
      return {static_cast<uint64_t>(v), v >= INT32_MIN && v <= INT32_MAX};
    }
    default:
      return {0, true};
  }
}

double ToReal(const FormatArg& a) {
  switch (a.kind) {
    case FormatArg::kReal: return a.d;
    case FormatArg::kSigned: return static_cast<double>(a.i);
    case FormatArg::kUnsigned: return static_cast<double>(a.u);
    case FormatArg::kPointer: return static_cast<double>(reinterpret_cast<uintptr_t>(a.p));
    default: return 0.0;
  }
}

// A '*' argument: an integer, or nothing when it is missing or not a number.
bool TakeStar(ArgCursor& args, int64_t& value) {
  // The argument is used up even when it is not a number. "%*d" with "ab" and 5 ignores the width
  // and still writes 5.
  const FormatArg* a = args.Next();
  if (a == nullptr || !IsNumber(*a)) return false;
  if (a->kind == FormatArg::kReal) {
    value = static_cast<int64_t>(ToRawInteger(*a).bits);
  } else if (a->kind == FormatArg::kUnsigned) {
    // Limited before the cast, since an unsigned value above INT64_MAX would turn negative and be
    // taken as a '-' flag.
    value = a->u > static_cast<uint64_t>(kMaxField) ? kMaxField : static_cast<int64_t>(a->u);
  } else {
    value = a->i;
  }
  return true;
}

void TakeStars(Directive& directive, ArgCursor& args) {
  int64_t v;
  // Width is taken before precision, as in C. A star without a usable argument leaves the width at
  // 0.
  if (directive.widthStar && TakeStar(args, v)) {
    if (v < 0) {
      directive.left = true;
      // The limit is tested before the sign is changed, so the smallest int64_t is never negated,
      // which would overflow. A width of -8 becomes left = true with width 8.
      v = v < -kMaxField ? kMaxField : -v;
    }
    directive.width = static_cast<int32_t>(v < kMaxField ? v : kMaxField);
  }
  if (directive.precisionStar) {
    // A missing, non-numeric or negative precision counts as none, so the conversion's default
    // applies.
    const bool given = TakeStar(args, v) && v >= 0;
    directive.precision = given ? static_cast<int32_t>(v < kMaxField ? v : kMaxField) : -1;
  }
}

// Writes prefix, zeros and body in a field of directive.width, padded with blanks
// on the left (or the right for '-').
template <class C>
void EmitField(Output& out, const Directive& directive, const char* prefix, size_t zeros, const C* body,
               size_t bodyLength) {
  const size_t prefixLength = std::strlen(prefix);
  const size_t total = prefixLength + zeros + bodyLength;
  // Compared before subtracting because both sides are unsigned: a body wider than the field would
  // otherwise give a huge pad. A field never cuts its body.
  const size_t pad = static_cast<size_t>(directive.width) > total ? directive.width - total : 0;
  if (!directive.left) out.Repeat(u' ', pad);
  // The prefix goes out before the zeros, so that -5 in a zero-filled width of 6 reads "-00005"
  // with the sign in front.
  out.PutAscii(prefix, prefixLength);
  out.Repeat(u'0', zeros);
  // Number digits are narrow and are widened on the way; text is already UTF-16 and is copied.
  if constexpr (sizeof(C) == 1) {
    out.PutAscii(body, bodyLength);
  } else {
    out.Put(body, bodyLength);
  }
  if (directive.left) out.Repeat(u' ', pad);
}

// The zeros that the '0' flag adds to fill the width.
size_t ZeroFill(const Directive& directive, size_t used) {
  // used must include the prefix: "%05d" of -42 has used = 3 and gets 2 zeros, "-0042". The '-'
  // flag wins over '0', since zeros behind a number would change its value.
  if (!directive.zero || directive.left || static_cast<size_t>(directive.width) <= used) return 0;
  return directive.width - used;
}

void FormatText(Output& out, const Directive& directive, const char16_t* text) {
  // The replacement text obeys the precision like other text: "%.3s" of null writes "(nu".
  if (text == nullptr) text = u"(null)";
  size_t length = 0;
  // The limit is tested before the character is read, so with a precision the text needs no
  // terminator within that many units.
  const size_t limit = directive.precision < 0 ? SIZE_MAX : static_cast<size_t>(directive.precision);
  while (length < limit && text[length] != 0) ++length;
  Directive plain = directive;
  plain.zero = false;
  EmitField(out, plain, "", 0, text, length);
}

void FormatInteger(Output& out, const Directive& directive, const RawInteger& raw) {
  const char16_t conversion = directive.conversion;
  const bool isSigned = conversion == u'd' || conversion == u'i';
  // A size prefix wins; otherwise the value is treated as 32 bits unless it needs 64.
  const int bits = directive.bits != 0 ? directive.bits : (raw.fits32 ? 32 : 64);
  // The 64-bit mask is a case of its own because shifting a 64-bit value by 64 is undefined.
  const uint64_t mask = bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
  uint64_t magnitude = raw.bits & mask;
  bool negative = false;
  // The top bit of the cut value is its sign. "%hhd" of 200 has bits 0xC8 with bit 7 set, so the
  // magnitude is 0x38 and "-56" is written. Unsigned arithmetic also handles the smallest int64_t,
  // whose magnitude no int64_t can hold.
  if (isSigned && (magnitude >> (bits - 1)) != 0) {
    negative = true;
    magnitude = (~magnitude + 1) & mask;
  }

  const bool hex = conversion == u'x' || conversion == u'X' || conversion == u'p';
  const char* digitSet = conversion == u'x' ? "0123456789abcdef" : "0123456789ABCDEF";
  char digits[24];
  char* end = digits + sizeof(digits);
  char* first = end;
  // Digits are stored from the end backwards. The longest value has 20 decimal digits, so 24
  // places suffice. Zero yields no digit here; its "0" is supplied as a zero below.
  for (uint64_t v = magnitude; v != 0; v /= hex ? 16 : 10) *--first = digitSet[v % (hex ? 16 : 10)];

  int32_t precision = directive.precision;
  // The minimum digit count of %p is expressed as a precision, so the zeros come from the code
  // below: 0x1234 is written as 00001234.
  if (conversion == u'p' && precision < 0) precision = bits > 32 ? 16 : 8;
  size_t length = static_cast<size_t>(end - first);
  size_t zeros = 0;
  if (precision < 0) {
    // Only without a precision: "%.0d" of 0 writes no digit, as in C.
    if (magnitude == 0) zeros = 1;  // "0"
  } else if (static_cast<size_t>(precision) > length) {
    zeros = precision - length;
  }

  const char* prefix = "";
  if (negative) prefix = "-";
  else if (isSigned && directive.plus) prefix = "+";
  else if (isSigned && directive.space) prefix = " ";
  else if (directive.alt && hex && magnitude != 0) prefix = conversion == u'X' ? "0X" : "0x";

  // A precision switches the '0' flag off, as in C: "%08.3d" of 5 is five blanks and "005". This
  // holds for %p too, which has a precision by now.
  if (precision < 0) zeros += ZeroFill(directive, std::strlen(prefix) + zeros + length);
  EmitField(out, directive, prefix, zeros, first, length);
}

void FormatReal(Output& out, const Directive& directive, double value) {
  const bool upper = directive.conversion == u'F';
  // signbit is used rather than a comparison with 0 so that -0.0 keeps its sign; the digits are
  // then made from the absolute value.
  const char* prefix = std::signbit(value) ? "-" : directive.plus ? "+" : directive.space ? " " : "";
  if (!std::isfinite(value)) {
    const char* text = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    Directive plain = directive;
    plain.zero = false;
    // Zeros are passed as 0, so "inf" and "nan" are padded with blanks even under the '0' flag.
    EmitField(out, plain, prefix, 0, text, 3);
    return;
  }
  const int precision = directive.precision < 0 ? 6 : directive.precision;
  // The largest double has 309 digits before the point.
  char digits[320 + kMaxField];
  // The result needs no error check: 309 digits, a point and 4096 decimals make 4406 characters,
  // fewer than the 4416 of the buffer.
  auto result = std::to_chars(digits, digits + sizeof(digits) - 1, std::fabs(value),
                              std::chars_format::fixed, precision);
  size_t length = static_cast<size_t>(result.ptr - digits);
  if (directive.alt && precision == 0) digits[length++] = '.';
  size_t zeros = ZeroFill(directive, std::strlen(prefix) + length);
  EmitField(out, directive, prefix, zeros, digits, length);
}

void FormatCharacter(Output& out, const Directive& directive, const FormatArg& arg) {
  const uint64_t code = ToRawInteger(arg).bits;
  char16_t units[2];
  size_t length = 0;
  // A code point above 0xFFFF becomes two units: for 0x1F600 the offset is 0xF600, whose upper
  // part 0x3D gives 0xD83D and whose low ten bits 0x200 give 0xDE00. Codes beyond 0x10FFFF fall
  // through and are cut to 16 bits.
  if (code >= 0x10000 && code <= 0x10FFFF) {
    units[0] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    length = 2;
  } else if ((code & 0xFFFF) != 0) {
    units[0] = static_cast<char16_t>(code & 0xFFFF);
    length = 1;
  }
  Directive plain = directive;
  plain.zero = false;
  // A zero unit leaves length at 0, so only the blanks of the width are written.
  EmitField(out, plain, "", 0, units, length);
}

void FormatTextArg(Output& out, const Directive& directive, const FormatArg& arg) {
  if (arg.kind == FormatArg::kNarrow && arg.n != nullptr) {
    // The converted string is a temporary that lives until FormatText returns. Precision therefore
    // counts UTF-16 units, not UTF-8 bytes.
    FormatText(out, directive, Utf8ToWide(arg.n).c_str());
  } else if (arg.kind == FormatArg::kWide) {
    FormatText(out, directive, arg.w);
  } else {
    FormatText(out, directive, nullptr);
  }
}

void FormatOne(Output& out, const Directive& directive, const FormatArg& arg) {
  switch (directive.conversion) {
    case u's': {
      if (IsText(arg)) return FormatTextArg(out, directive, arg);
      // A number is written in decimal; a pointer as %p would write it.
      Directive number = directive;
      // A precision given for %s is meant to cut text and must not shape a number: "%.2s" of 12345
      // writes all five digits.
      number.precision = -1;
      if (arg.kind == FormatArg::kReal) {
        number.conversion = u'f';
        return FormatReal(out, number, arg.d);
      }
      number.conversion = arg.kind == FormatArg::kSigned ? u'd' : arg.kind == FormatArg::kPointer ? u'p' : u'u';
      return FormatInteger(out, number, ToRawInteger(arg));
    }
    case u'c':
      if (IsText(arg)) return FormatTextArg(out, directive, arg);
      return FormatCharacter(out, directive, arg);
    case u'f':
    case u'F':
      if (IsText(arg)) return FormatTextArg(out, directive, arg);
      return FormatReal(out, directive, ToReal(arg));
    default:  // d i u x X p
      // A null pointer under %p is written as zeros, "00000000", while under %d it reads "(null)".
      // A string passed to %p is written as its text, not its address.
      if (IsText(arg) && !(directive.conversion == u'p' && arg.kind == FormatArg::kPointer)) {
        return FormatTextArg(out, directive, arg);
      }
      return FormatInteger(out, directive, ToRawInteger(arg));
  }
}

void Format(Output& out, const char16_t* format, const FormatArg* args, int32_t count) {
  if (format == nullptr) return;
  ArgCursor cursor(args, count);
  const char16_t* p = format;
  // Once the buffer is full the rest of the format is not even parsed, since nothing more could be
  // stored.
  while (*p != 0 && !out.Full()) {
    const char16_t* start = p;
    while (*p != 0 && *p != u'%') ++p;
    out.Put(start, static_cast<size_t>(p - start));
    if (*p == 0) break;
    Directive directive;
    const char16_t* after = ParseDirective(p + 1, directive);
    // Tested before TakeStars, so an unknown conversion such as "%*q" is copied whole and leaves
    // the arguments to the conversions after it.
    if (after == nullptr || !IsKnownConversion(directive.conversion)) {
      // Not a conversion: copied as it stands.
      const char16_t* literalEnd = after != nullptr ? after : p + std::char_traits<char16_t>::length(p);
      out.Put(p, static_cast<size_t>(literalEnd - p));
      p = literalEnd;
      continue;
    }
    p = after;
    if (directive.conversion == u'%') {
      out.Put(u"%", 1);
      continue;
    }
    TakeStars(directive, cursor);
    // Without an argument nothing is written, not even the padding of the width.
    if (const FormatArg* arg = cursor.Next()) FormatOne(out, directive, *arg);
  }
}

}  // namespace

int32_t FormatArgs(char16_t* out, int32_t size, const char16_t* format, const FormatArg* args,
                   int32_t count) {
  if (out == nullptr || size < 1) return 0;
  Output output(out, size);
  Format(output, format, args, count);
  // Runs also when format is null, so out then holds an empty string.
  output.Terminate();
  return output.Written();
}

std::u16string FormatArgsToString(const char16_t* format, const FormatArg* args, int32_t count) {
  std::u16string text;
  Output output(&text);
  Format(output, format, args, count);
  return text;
}
