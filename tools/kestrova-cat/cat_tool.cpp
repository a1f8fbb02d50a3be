// kestrova-cat: the command line, help texts, and the messages of the
// catalog code routed to the error stream.
#include "cat_tool.h"

#include <getopt.h>

#include "cat_context.h"
#include "glue/module_variables.h"
#include "interfaces/dbg_debug.h"
#include "platform/text.h"

#ifndef KESTROVA_CAT_VERSION
// Used when the build defines no version. It must be a narrow string, since RunCatTool converts it
// with Utf8ToWide.
#define KESTROVA_CAT_VERSION "0"
#endif

namespace {

// One row of the command table, which drives the lookup, the help texts and the operand check
// alike.
struct Command {
  const char16_t* name;
  // Also serves as the command's identity: MisplacedOption compares this pointer.
  int32_t (*run)(CatContext&);
  // Both limits count the words after the command name. RunCatTool enforces them before run, so a
  // command may read operands up to its minimum without checking.
  int32_t minOperands;
  int32_t maxOperands;  // -1: any number
  const char16_t* usage;
  const char16_t* help;
};

// Overview prints the usages in this order. A new command needs a row here, and an entry in
// MisplacedOption if it takes one of the restricted options.
const Command kCommands[] = {
    {u"list", CatList, 1, 1, u"kestrova-cat list [--json] CATALOG",
     u"Prints one line per member: index, offset, size, \"shared\" when its data is that of an\n"
     u"earlier member (else \"-\"), and name (control characters written as \\xHH). With --json,\n"
     u"an array of objects with the fields index, offset, size, shared, name, and the problems\n"
     u"verify reports: damaged (true when its data is not wholly in the file or lies in the\n"
     u"table), unsafe (true when no extraction accepts its name) and unfindable (true when the\n"
     u"game's lookup never finds it). CATALOG \"-\" reads the catalog from standard input.\n"},
    {u"dump", CatDump, 2, 2, u"kestrova-cat dump CATALOG OUTPUT",
     u"Writes the text listing of CATALOG (UTF-16 with a byte-order mark, CR LF lines) to OUTPUT,\n"
     u"or to standard output when OUTPUT is \"-\". CATALOG \"-\" is standard input.\n"},
    {u"build", CatBuild, 2, -1, u"kestrova-cat build [-C DIR] [--skip-unreadable] [-v] OUTPUT SOURCE...",
     u"Builds the catalog OUTPUT (\"-\": written to standard output). A SOURCE is a file, stored\n"
     u"under its file name, or \"FILE,N\", stored with its N nearest folders. A SOURCE that is a\n"
     u"folder adds every file under it with its path relative to that folder (\"FOLDER,N\" also\n"
     u"keeps N folders above those paths); links are not followed, and OUTPUT itself is left out.\n"
     u"With -C DIR, relative SOURCEs are taken from DIR (OUTPUT stays relative to the current\n"
     u"folder). Equal contents are stored once. Prints the number of members, how many share\n"
     u"data, and the bytes of data; -v also names each member stored.\n"
     u"Every source that cannot be stored is named with the reason: the same stored name as an\n"
     u"earlier source (names that differ only in case are one name to the game), a file that\n"
     u"cannot be read, a symbolic link or special file, a name the game cannot hold (a\n"
     u"backslash or comma in it, not valid UTF-8, more than 128 characters). Then nothing is\n"
     u"written and the exit status is 1, unless --skip-unreadable is given: the rest is stored.\n"
     u"A member the game's lookup never finds (no extension, or one longer than four\n"
     u"characters) is stored with a warning.\n"},
    {u"extract", CatExtract, 1, -1, u"kestrova-cat extract [-C DIR] [--force] [-v] CATALOG [MEMBER...]",
     u"Writes the members (all, or those named) under DIR (default: the current folder) with\n"
     u"their stored folders; -v names each one written. A name that is not a plain relative path\n"
     u"(\"..\", a leading separator, a drive, an empty component, a character this platform cannot\n"
     u"hold) and a damaged member (see verify) are refused. No symbolic link is followed or\n"
     u"created, also while the tree changes during the extraction. Existing files are kept\n"
     u"unless --force: a replaced file is first written beside it under a temporary name, so the\n"
     u"old one stays when writing fails. CATALOG \"-\" is standard input.\n"},
    {u"cat", CatShow, 2, 2, u"kestrova-cat cat CATALOG NAME",
     u"Writes the member that the catalog's lookup finds for NAME (by the tail of its folder,\n"
     u"then by its file name) to standard output. CATALOG \"-\" is standard input.\n"},
    {u"verify", CatVerify, 1, 1, u"kestrova-cat verify CATALOG",
     u"Checks every member: its data lies inside the file and outside the catalog's table, its\n"
     u"name is one an extraction accepts, and the game's lookup can find it (an extension of at\n"
     u"most four characters, in the catalog's extension list). Prints the problems and exits\n"
     u"with 1 when there are any. CATALOG \"-\" is standard input.\n"},
};

// Appended to the overview and to the help of each command.
const char16_t kOptions[] =
    u"Options go anywhere after the program's name, as \"--opt=value\" or \"--opt value\";\n"
    u"\"--\" ends them.\n"
    u"  -C, --directory DIR   build: relative sources are taken from DIR; extract: write under DIR\n"
    u"  -f, --force           extract: replace existing files\n"
    u"      --json            list: a JSON array\n"
    u"      --skip-unreadable build: store what can be stored, name the rest, exit 0\n"
    u"  -v, --verbose         build, extract: name each member stored or written\n"
    u"  -q, --quiet           no progress line (shown only on a terminal)\n"
    u"  -h, --help            this text, or the command's\n"
    u"      --version         the program's version\n"
    u"Data goes to standard output, messages and progress to standard error.\n"
    u"Exit status: 0 success, 1 failure, 2 wrong usage.\n";

// The match is exact, case included. The result points into the constant table, so it stays valid;
// null means no such command.
const Command* FindCommand(const std::u16string& name) {
  for (const Command& c : kCommands) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

std::u16string Overview() {
  std::u16string text = u"usage:\n";
  for (const Command& c : kCommands) text += std::u16string(u"  ") + c.usage + u"\n";
  text += u"  kestrova-cat help [COMMAND]\n";
  return text + kOptions;
}

std::u16string CommandHelp(const Command& c) {
  return std::u16string(u"usage: ") + c.usage + u"\n" + c.help + kOptions;
}

// Reports of the catalog code (dbgPrint*) go to the error stream while the
// tool runs, naming paths as the user typed them.
class ErrorSink final : public dbgIDebugClass {
 public:
  // Replaces the global sink and remembers the old one, so sinks must be destroyed in the reverse
  // order of their creation. The context is held by reference and must outlive the sink.
  explicit ErrorSink(CatContext& context) : m_context(context), m_previous(g_pDebug) { g_pDebug = this; }
  ~ErrorSink() { g_pDebug = m_previous; }
  void ReservedA() override {}
  void ReservedB(int32_t, int32_t, int32_t, int32_t) override {}
  void ReservedC(int32_t, int32_t, int32_t) override {}
  void SetOutputLevel(int32_t) override {}
  void ReservedD(int32_t) override {}
  void WriteMessage(int32_t kind, const char16_t*, const char16_t* text) override {
    // Kinds below a warning are dropped. A warning is shown without being counted; an error also
    // raises reported, which CatBuild compares before and after AddSourceFile to tell a real
    // failure from a plain 0.
    if (kind < dbgKindWarning) return;
    if (kind == dbgKindError) ++m_context.reported;
    m_context.Message(m_context.Typed(text != nullptr ? text : u""));
  }

 private:
  CatContext& m_context;
  dbgIDebugClass* m_previous;
};

// Returns the status so that callers can end with "return Usage(...)".
int32_t Usage(CatContext& context, const std::u16string& problem) {
  context.Message(problem);
  context.console.Error(u"Try \"kestrova-cat help\".\n");
  return kCatUsage;
}

// Values from 256 up cannot collide with the character codes of the short options, and the error
// handling in ParseOptions uses the same limit to tell them apart.
enum LongOnly : int {
  kOptJson = 256,
  kOptSkipUnreadable,
  kOptVersion,
};

// With a null flag field getopt_long returns the last field, so a long option with a letter there
// shares the case of its short form. The row of zeros ends the table.
const option kLongOptions[] = {
    {"directory", required_argument, nullptr, 'C'},
    {"force", no_argument, nullptr, 'f'},
    {"help", no_argument, nullptr, 'h'},
    {"json", no_argument, nullptr, kOptJson},
    {"quiet", no_argument, nullptr, 'q'},
    {"skip-unreadable", no_argument, nullptr, kOptSkipUnreadable},
    {"verbose", no_argument, nullptr, 'v'},
    {"version", no_argument, nullptr, kOptVersion},
    {nullptr, 0, nullptr, 0},
};

// Holds what concerns the command line alone; the options meant for commands go straight into the
// context.
struct Parsed {
  std::vector<std::u16string> words;  // the command and its operands
  bool help = false;
  bool version = false;
  std::u16string problem;  // a wrong use of the options
};

// Reads the options with getopt_long (which may reorder argv: options
// may follow operands).
Parsed ParseOptions(const std::vector<std::u16string>& arguments, CatContext& context) {
  Parsed parsed;
  std::vector<std::string> text;
  text.emplace_back("kestrova-cat");
  // Through getopt and back without loss (platform/text.h): a path of bytes
  // that are not UTF-8 keeps them.
  for (const auto& a : arguments) {
    // The new entry is appended inside the call, so text.back() is that same entry when the
    // lossless conversion fails and the plain one takes its place.
    if (!WideToEscapedUtf8(a.c_str(), &text.emplace_back())) text.back() = WideToUtf8(a.c_str());
  }
  std::vector<char*> argv;
  // These pointers lead into the strings of text, so they are taken only once text is complete: a
  // later growth could move the strings. The closing null is not counted in argc.
  for (auto& t : text) argv.push_back(t.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(text.size());

  optind = 0;  // a fresh scan on every call (glibc and mingw-w64 both)
  // getopt prints nothing itself; errors are worded below and go through Usage.
  opterr = 0;
  for (;;) {
    // The leading colon makes a missing value come back as ':' and not as '?', so the two errors
    // can be worded differently. In this list only C takes a value.
    const int c = getopt_long(argc, argv.data(), ":C:fhqv", kLongOptions, nullptr);
    if (c == -1) break;
    // The argument scanned last, needed only for the error texts. After a call optind is at least
    // 1, so the index is valid.
    const std::u16string word = EscapedUtf8ToWide(argv[optind - 1]);
    switch (c) {
      case 'C':
        // When -C is repeated, the last one counts.
        context.directory = EscapedUtf8ToWide(optarg);
        context.hasDirectory = true;
        break;
      case 'f':
        context.force = true;
        break;
      case 'h':
        parsed.help = true;
        break;
      case 'q':
        context.quiet = true;
        break;
      case 'v':
        context.verbose = true;
        break;
      case kOptJson:
        context.json = true;
        break;
      case kOptSkipUnreadable:
        context.skipUnreadable = true;
        break;
      case kOptVersion:
        parsed.version = true;
        break;
      case ':':
        // mingw-w64 also answers ':' for a value given to an option that
        // takes none.
        parsed.problem = word.find(u'=') != std::u16string::npos ? word.substr(0, word.find(u'=')) + u" takes no value"
                                                                  : word + u" needs a value";
        break;
      default:
        // optopt tells the cases apart. "-x" sets it to x and the word has two characters: an
        // unknown letter. "--force=1" sets it to f, but the longer word holds "=": a value that is
        // not taken. "--json=1" sets it to 256 and ends the same way. "--foo" leaves it 0: an
        // unknown long option.
        if (optopt != 0 && optopt < 256 && word.size() == 2) {
          parsed.problem = u"unknown option -" + std::u16string(1, static_cast<char16_t>(optopt));
        } else if (optopt != 0 && word.find(u'=') != std::u16string::npos) {
          parsed.problem = word.substr(0, word.find(u'=')) + u" takes no value";
        } else {
          parsed.problem = u"unknown option " + word;
        }
        break;
    }
    // Stops at the first problem; options read before it have already changed the context.
    if (!parsed.problem.empty()) return parsed;
  }
  // getopt_long has moved the words that are not options to the end, so they start at optind in
  // the order typed. The first becomes the command.
  for (int i = optind; i < argc; ++i) parsed.words.push_back(EscapedUtf8ToWide(argv[i]));
  return parsed;
}

// Which command takes each option.
std::u16string MisplacedOption(const CatContext& context, const Command& command) {
  // Returns the first option that does not fit, or an empty text. --quiet is not tested, so it is
  // accepted with each command.
  const auto is = [&](int32_t (*run)(CatContext&)) { return command.run == run; };
  if (context.json && !is(CatList)) return u"--json";
  if (context.force && !is(CatExtract)) return u"--force";
  if (context.hasDirectory && !is(CatExtract) && !is(CatBuild)) return u"-C";
  if (context.skipUnreadable && !is(CatBuild)) return u"--skip-unreadable";
  if (context.verbose && !is(CatExtract) && !is(CatBuild)) return u"-v";
  return u"";
}

}  // namespace

// The order of the checks decides what wins: a wrong option comes before --version, --version
// before the command, and help before the operand count.
int32_t RunCatTool(const std::vector<std::u16string>& arguments, CatConsole& console) {
  CatContext context{console};
  // Set up before the options are parsed and declared after the context, so the old sink is back
  // in place before the context is destroyed.
  ErrorSink sink(context);
  Parsed parsed = ParseOptions(arguments, context);
  if (!parsed.problem.empty()) return Usage(context, parsed.problem);
  if (parsed.version) {
    context.Print(u"kestrova-cat " + Utf8ToWide(KESTROVA_CAT_VERSION) + u"\n");
    return kCatSuccess;
  }
  // Asking for help without a command is a success and prints to the output stream; giving nothing
  // at all is wrong usage with status 2.
  if (parsed.words.empty()) {
    if (parsed.help) {
      context.Print(Overview());
      return kCatSuccess;
    }
    return Usage(context, u"no command given");
  }
  const std::u16string commandName = parsed.words[0];
  // The command name is removed, so operands[0] is the first operand; for build that is the
  // output.
  context.operands.assign(parsed.words.begin() + 1, parsed.words.end());
  if (commandName == u"help") {
    if (context.operands.empty()) {
      context.Print(Overview());
      return kCatSuccess;
    }
    const Command* c = FindCommand(context.operands[0]);
    if (c == nullptr || context.operands.size() > 1) return Usage(context, u"no such command: " + context.operands[0]);
    context.Print(CommandHelp(*c));
    return kCatSuccess;
  }
  const Command* command = FindCommand(commandName);
  if (command == nullptr) return Usage(context, u"no such command: " + commandName);
  // Answered before operands are counted, so "kestrova-cat list --help" works without a catalog.
  if (parsed.help) {
    context.Print(CommandHelp(*command));
    return kCatSuccess;
  }
  const int32_t count = static_cast<int32_t>(context.operands.size());
  // A negative maximum means no upper limit. build with one operand fails because 1 is below its
  // minimum of 2.
  if (count < command->minOperands || (command->maxOperands >= 0 && count > command->maxOperands)) {
    return Usage(context, std::u16string(u"wrong number of operands for ") + command->name);
  }
  // Possible only now: options may stand before the command, so while they are read it is not yet
  // known which command they belong to.
  const std::u16string misplaced = MisplacedOption(context, *command);
  if (!misplaced.empty()) {
    return Usage(context, std::u16string(command->name) + u" does not take the option " + misplaced);
  }
  const int32_t status = command->run(context);
  // Ends a progress line that a command left open by returning early; CatBuild reaches its own
  // call only once the catalog has been saved.
  context.EndProgress();
  return status;
}
