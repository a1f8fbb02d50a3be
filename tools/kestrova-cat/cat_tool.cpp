// kestrova-cat: the command line, help texts, and the messages of the
// catalog code routed to the error stream.
#include "cat_tool.h"

#include "cat_context.h"
#include "glue/module_variables.h"
#include "interfaces/dbg_debug.h"
#include "platform/text.h"

namespace {

struct Command {
  const char16_t* name;
  int32_t (*run)(CatContext&);
  int32_t minOperands;
  int32_t maxOperands;  // -1: any number
  const char16_t* usage;
  const char16_t* help;
};

const Command kCommands[] = {
    {u"list", CatList, 1, 1, u"kestrova-cat list CATALOG [--json]",
     u"Prints one line per member: index, offset, size, \"shared\" when its data is that of an\n"
     u"earlier member (else \"-\"), and name. With --json, an array of objects with the fields\n"
     u"index, offset, size, shared and name.\n"},
    {u"dump", CatDump, 2, 2, u"kestrova-cat dump CATALOG OUTPUT",
     u"Writes the text listing of CATALOG (UTF-16 with a byte-order mark, CR LF lines) to OUTPUT.\n"},
    {u"build", CatBuild, 2, -1, u"kestrova-cat build OUTPUT SOURCE...",
     u"Builds the catalog OUTPUT. A SOURCE is a file, stored under its file name, or \"FILE,N\",\n"
     u"stored with its N nearest folders. A SOURCE that is a folder adds every file under it with\n"
     u"its path relative to that folder (\"FOLDER,N\" also keeps N folders above those paths).\n"
     u"Equal contents are stored once. Prints the number of members, how many share data, and\n"
     u"the bytes of data.\n"},
    {u"extract", CatExtract, 1, -1, u"kestrova-cat extract CATALOG [-C DIR] [--force] [MEMBER...]",
     u"Writes the members (all, or those named) under DIR (default: the current folder) with\n"
     u"their stored folders. A name that is not a plain relative path (\"..\", a leading\n"
     u"separator, a drive, an empty component, a character this platform cannot hold) is\n"
     u"refused. No symbolic link is followed or created; existing files are kept unless --force.\n"},
    {u"cat", CatShow, 2, 2, u"kestrova-cat cat CATALOG NAME",
     u"Writes the member that the catalog's lookup finds for NAME (by the tail of its folder,\n"
     u"then by its file name) to standard output.\n"},
    {u"verify", CatVerify, 1, 1, u"kestrova-cat verify CATALOG",
     u"Loads CATALOG and checks that every member lies inside the file; prints the problems and\n"
     u"exits with 1 when there are any.\n"},
};

const Command* FindCommand(const std::u16string& name) {
  for (const Command& c : kCommands) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

std::u16string Overview() {
  std::u16string text = u"usage:\n";
  for (const Command& c : kCommands) text += std::u16string(u"  ") + c.usage + u"\n";
  text +=
      u"  kestrova-cat help COMMAND\n"
      u"Options: --quiet (no progress), --help. Exit status: 0 success, 1 failure, 2 wrong usage.\n";
  return text;
}

// Reports of the catalog code (dbgPrint*) go to the error stream while the
// tool runs.
class ErrorSink final : public dbgIDebugClass {
 public:
  explicit ErrorSink(CatContext& context) : m_context(context), m_previous(g_pDebug) { g_pDebug = this; }
  ~ErrorSink() { g_pDebug = m_previous; }
  void ReservedA() override {}
  void ReservedB(int32_t, int32_t, int32_t, int32_t) override {}
  void ReservedC(int32_t, int32_t, int32_t) override {}
  void SetOutputLevel(int32_t) override {}
  void ReservedD(int32_t) override {}
  void WriteMessage(int32_t kind, const char16_t*, const char16_t* text) override {
    if (kind < dbgKindWarning) return;
    if (kind == dbgKindError) ++m_context.reported;
    m_context.Message(text != nullptr ? text : u"");
  }

 private:
  CatContext& m_context;
  dbgIDebugClass* m_previous;
};

int32_t Usage(CatContext& context, const std::u16string& problem) {
  context.Message(problem);
  context.console.Error(Overview().c_str());
  return kCatUsage;
}

}  // namespace

void CatContext::Message(const std::u16string& text) const {
  EndProgress();
  console.Error((u"kestrova-cat: " + text + u"\n").c_str());
}

void CatContext::Print(const std::u16string& text) const {
  const std::string bytes = WideToUtf8(text.c_str());
  console.Output(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void CatContext::Progress(const std::u16string& text) const {
  if (!ShowsProgress()) return;
  std::u16string line = u"\r" + text.substr(0, 78);
  if (line.size() < 80) line.append(80 - line.size(), u' ');
  console.Error(line.c_str());
  progressShown = true;
}

void CatContext::EndProgress() const {
  if (!progressShown) return;
  progressShown = false;
  console.Error(u"\n");
}

std::u16string CatContext::Internal(const std::u16string& path) const {
  std::u16string out = path;
  const char16_t separator = console.Separator();
  for (char16_t& c : out) {
    if (c == separator || c == u'/') c = u'\\';
  }
  return out;
}

std::u16string CatContext::External(const std::u16string& path) const {
  std::u16string out = path;
  const char16_t separator = console.Separator();
  for (char16_t& c : out) {
    if (c == u'\\') c = separator;
  }
  return out;
}

int32_t RunCatTool(const std::vector<std::u16string>& arguments, CatConsole& console) {
  CatContext context{console};
  ErrorSink sink(context);
  std::u16string commandName;
  bool help = false;
  bool optionsDone = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::u16string& a = arguments[i];
    if (!optionsDone && a.size() > 1 && a[0] == u'-') {
      if (a == u"--") {
        optionsDone = true;
      } else if (a == u"--help" || a == u"-h") {
        help = true;
      } else if (a == u"--quiet" || a == u"-q") {
        context.quiet = true;
      } else if (a == u"--json") {
        context.json = true;
      } else if (a == u"--force" || a == u"-f") {
        context.force = true;
      } else if (a == u"-C") {
        if (i + 1 >= arguments.size()) return Usage(context, u"-C needs a folder");
        context.directory = arguments[++i];
        context.hasDirectory = true;
      } else {
        return Usage(context, u"unknown option " + a);
      }
    } else if (commandName.empty()) {
      commandName = a;
    } else {
      context.operands.push_back(a);
    }
  }
  if (commandName.empty()) {
    if (help) {
      console.Error(Overview().c_str());
      return kCatSuccess;
    }
    return Usage(context, u"no command given");
  }
  if (commandName == u"help") {
    if (context.operands.empty()) {
      console.Error(Overview().c_str());
      return kCatSuccess;
    }
    const Command* c = FindCommand(context.operands[0]);
    if (c == nullptr || context.operands.size() > 1) return Usage(context, u"no such command: " + context.operands[0]);
    console.Error((std::u16string(u"usage: ") + c->usage + u"\n" + c->help).c_str());
    return kCatSuccess;
  }
  const Command* command = FindCommand(commandName);
  if (command == nullptr) return Usage(context, u"no such command: " + commandName);
  if (help) {
    console.Error((std::u16string(u"usage: ") + command->usage + u"\n" + command->help).c_str());
    return kCatSuccess;
  }
  const int32_t count = static_cast<int32_t>(context.operands.size());
  if (count < command->minOperands || (command->maxOperands >= 0 && count > command->maxOperands)) {
    return Usage(context, std::u16string(u"wrong number of operands for ") + command->name);
  }
  if ((context.json && command->run != CatList) ||
      ((context.force || context.hasDirectory) && command->run != CatExtract)) {
    return Usage(context, std::u16string(u"an option that ") + command->name + u" does not take");
  }
  const int32_t status = command->run(context);
  context.EndProgress();
  return status;
}
