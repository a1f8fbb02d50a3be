// The options and version holders: borrower counts, their messages, the
// rebuild after the last save, and their registration.
#include <string>
#include <vector>

#include "core/options_holder.h"
#include "core/version_holder.h"
#include "ini/default_options.h"
#include "ini/ini_file.h"
#include "platform/file.h"
#include "interfaces/int_interface_manager.h"
#include "tests/ini/ini_test_support.h"

namespace initest {
namespace {

// Runs both holders against real files in a scratch folder and checks four things after each call:
// the result, the borrower's pointer, the count, and what reached the disk or the debug log.
// GoogleTest builds a new fixture for each test, so no document, count or message passes from one
// test to the next. Most tests follow the borrower's path of load, acquire, edit, then release
// with or without a save. The last one instead reaches the holders through the interfaces they
// register, with a recording registry in the global manager's place.
class Holders : public IniTest {
 protected:
  std::u16string Path(const char* name) { return folder.Path(U16(name)); }
  // The file as text (mark dropped, CR LF as \n); "" when absent.
  std::string Text(const char* name) {
    const Bytes bytes = ReadBytes(folder.Native(name));
    std::u16string text;
    // Starts at 2 to skip the mark and joins low byte first, so 5B 00 gives '['. An absent file
    // has no bytes, and the test i + 1 < size then ends the loop at once. The mark is not checked,
    // so one-byte files are compared with ReadBytes instead.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    std::string out = Narrow(text);
    for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.replace(at, 2, "\n");
    return out;
  }
  std::vector<std::u16string> Notes() { return debug.Texts(dbgKindNote); }
  std::vector<std::u16string> Errors() { return debug.Texts(dbgKindError); }

  optOptionsClass options;
  verVersionClass version;
};

const std::u16string kCountAtZero = u"Unable to release OptionIniFile, reference count already at 0!";
const std::u16string kInvalid = u"Invalid pOptionsIniFile!!";

TEST_F(Holders, OptionsAreLentWithACount) {
  iniFileClass* borrowed = reinterpret_cast<iniFileClass*>(&options);  // a stale value
  // With nothing loaded the borrower's variable is left as it was, so a caller must test the
  // result and not the pointer.
  EXPECT_EQ(options.AcquireOptions(&borrowed), 0);
  EXPECT_EQ(borrowed, reinterpret_cast<iniFileClass*>(&options));

  Put("Options.ini", Ansi("[S]\r\nK=1\r\n"));
  iniFileClass* doc = options.LoadOptions(Path("Options.ini").c_str());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_nWriteBack, 1);
  EXPECT_EQ(doc->m_Text.FreeChars(), iniDefaultExtraRoom);
  EXPECT_EQ(doc->GetInt(u"S", u"K", 0), 1);
  // Loading lends nothing. The pointer it returns is not counted, and only AcquireOptions raises
  // the count.
  EXPECT_EQ(options.m_nReferenceCount, 0);
  EXPECT_EQ(options.AcquireOptions(&borrowed), 1);
  EXPECT_EQ(borrowed, doc);
  options.ReleaseOptions(&borrowed);
  EXPECT_EQ(borrowed, nullptr);
  EXPECT_EQ(options.m_nReferenceCount, 0);
  EXPECT_TRUE(debug.Empty());
  // Released without writing.
  EXPECT_EQ(ReadBytes(folder.Native("Options.ini")), Ansi("[S]\r\nK=1\r\n"));
}

TEST_F(Holders, TheLastSaveWritesAndRebuildsTheDocument) {
  iniFileClass* doc = options.LoadOptions(Path("Options.ini").c_str());
  iniFileClass* first = nullptr;
  iniFileClass* second = nullptr;
  ASSERT_EQ(options.AcquireOptions(&first), 1);
  // The result is 1 for success, not the count, which is 2 by now.
  ASSERT_EQ(options.AcquireOptions(&second), 1);
  first->SetInt(u"S", u"A", 1);
  first->SetWriteBack(7);  // marks this object: a rebuilt one has 1
  EXPECT_EQ(options.SaveAndReleaseOptions(&first), 1);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(Text("Options.ini"), "[S]\nA=1\n\n");
  // The count went from 2 to 1: the file is written, but the object stays, because second still
  // points to it.
  EXPECT_EQ(options.m_pOptionsIniFile, doc);
  EXPECT_EQ(doc->m_nWriteBack, 7);

  second->SetInt(u"S", u"B", 2);
  EXPECT_EQ(options.SaveAndReleaseOptions(&second), 1);
  EXPECT_EQ(Text("Options.ini"), "[S]\nA=1\nB=2\n\n");
  // The last save replaces the document, so from here on the checks go through the holder and not
  // through doc. A write-back of 1 in place of 7 shows that this is a new object.
  ASSERT_NE(options.m_pOptionsIniFile, nullptr);
  EXPECT_EQ(options.m_pOptionsIniFile->m_nWriteBack, 1);
  EXPECT_EQ(options.m_pOptionsIniFile->GetInt(u"S", u"B", 0), 2);  // read from the file
  EXPECT_EQ(options.m_nReferenceCount, 0);
  EXPECT_TRUE(debug.Empty());
}

TEST_F(Holders, ReleasesThatDoNotMatch) {
  // The file does not exist, yet the load still gives a document that can be borrowed.
  options.LoadOptions(Path("Options.ini").c_str());
  iniFileClass* borrowed = nullptr;
  options.AcquireOptions(&borrowed);
  iniFileClass* wrong = nullptr;
  options.ReleaseOptions(&wrong);  // the held object is released all the same
  EXPECT_EQ(options.m_nReferenceCount, 0);
  EXPECT_EQ(Errors(), std::vector<std::u16string>{kInvalid});

  // The mismatched release has already used up the only borrow, so this one finds the count at 0.
  // It leaves a note, not an error, and still clears the caller's pointer.
  options.ReleaseOptions(&borrowed);
  EXPECT_EQ(borrowed, nullptr);
  EXPECT_EQ(Notes(), std::vector<std::u16string>{kCountAtZero});

  // Taken straight from the holder without an acquire, so the pointer is the right one but the
  // count is still 0. A save in that state is refused and creates no file.
  borrowed = options.m_pOptionsIniFile;
  EXPECT_EQ(options.SaveAndReleaseOptions(&borrowed), 0);
  EXPECT_EQ(borrowed, nullptr);
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(Notes(), (std::vector<std::u16string>{kCountAtZero, kCountAtZero}));
  EXPECT_EQ(Text("Options.ini"), "");
}

TEST_F(Holders, AnOptionsFileThatCannotBeWrittenKeepsTheDocument) {
  iniFileClass* doc = options.LoadOptions(Path("missing\\Options.ini").c_str());
  iniFileClass* borrowed = nullptr;
  options.AcquireOptions(&borrowed);
  // A failed save still ends the borrow: the pointer is cleared and the count drops to 0. Only the
  // result tells the caller, since nothing is logged, and the document stays in the holder with
  // its contents.
  EXPECT_EQ(options.SaveAndReleaseOptions(&borrowed), 0);
  EXPECT_EQ(borrowed, nullptr);
  EXPECT_EQ(options.m_pOptionsIniFile, doc);
  EXPECT_EQ(options.m_nReferenceCount, 0);
  EXPECT_TRUE(debug.Empty());
}

TEST_F(Holders, SuppressingDefaultWrites) {
  // The result is the earlier setting: 0 here, 1 at the next call, then 0 again.
  EXPECT_EQ(options.SuppressDefaultWrites(1), 0);
  iniFileClass* doc = options.LoadOptions(Path("Options.ini").c_str());
  EXPECT_EQ(doc->m_nWriteBack, 0);
  // With write-back off, the default 3 is returned but not stored, so the document still has no
  // section.
  EXPECT_EQ(doc->GetInt(u"S", u"K", 3), 3);
  EXPECT_EQ(doc->GetSectionCount(), 0);
  EXPECT_EQ(options.SuppressDefaultWrites(0), 1);
  EXPECT_EQ(doc->m_nWriteBack, 1);
  doc->SetWriteBack(5);
  EXPECT_EQ(options.SuppressDefaultWrites(0), 0);  // unchanged: the document is left alone
  EXPECT_EQ(doc->m_nWriteBack, 5);
}

TEST_F(Holders, ReloadReadsTheFileAgain) {
  Put("Options.ini", Ansi("[S]\r\nK=1\r\n"));
  iniFileClass* doc = options.LoadOptions(Path("Options.ini").c_str());
  // This edit exists only in memory, so the reload discards it and the 1 in the file comes back.
  doc->SetInt(u"S", u"K", 9);
  options.ReloadOptions();
  EXPECT_EQ(options.m_pOptionsIniFile, doc);
  EXPECT_EQ(doc->GetInt(u"S", u"K", 0), 1);
  // A new LoadOptions replaces the document.
  Put("Other.ini", Ansi("[T]\r\n"));
  iniFileClass* other = options.LoadOptions(Path("Other.ini").c_str());
  EXPECT_EQ(other->HasSection(u"T"), 1);
  EXPECT_EQ(options.m_nReferenceCount, 0);
}

TEST_F(Holders, TheVersionFileIsWrittenAtEveryRelease) {
  EXPECT_EQ(version.IsBuildChanged(), 1);
  // Unlike SuppressDefaultWrites, this does not return the earlier value, which was 1.
  EXPECT_EQ(version.SetBuildChanged(0), 0);
  EXPECT_EQ(version.IsBuildChanged(), 0);

  // Opening loads and borrows in one step, so the second open only raises the count to 2.
  iniFileClass* doc = version.OpenVersionFile(Path("BuildVersion.ini").c_str());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_nWriteBack, 1);
  EXPECT_EQ(version.OpenVersionFile(Path("Other.ini").c_str()), doc);  // the path is ignored
  EXPECT_EQ(version.m_nReferenceCount, 2);
  doc->SetString(u"Version", u"BuildDate", u"one");
  version.ReleaseVersionFile();
  EXPECT_EQ(Text("BuildVersion.ini"), "[Version]\nBuildDate=one\n\n");
  EXPECT_EQ(version.m_pVersionIniFile, doc);
  doc->SetString(u"Version", u"BuildDate", u"two");
  // The count goes from 1 to 0: the file is written and the document is dropped. The options
  // holder, in contrast, keeps a document at count 0. ReleaseVersionFile takes no pointer, so doc
  // is not cleared and must not be used any more.
  version.ReleaseVersionFile();
  EXPECT_EQ(Text("BuildVersion.ini"), "[Version]\nBuildDate=two\n\n");
  EXPECT_EQ(version.m_pVersionIniFile, nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder.Native("Other.ini")));

  version.ReleaseVersionFile();
  EXPECT_EQ(Notes(),
            std::vector<std::u16string>{u"Unable to release VersionIniFile, reference count already at 0!"});
  // A later open reads the file anew.
  iniFileClass* again = version.OpenVersionFile(Path("BuildVersion.ini").c_str());
  char16_t date[8];
  // The default is empty, so "two" can only have come from the file.
  again->GetString(u"Version", u"BuildDate", u"", date, 8, 0);
  EXPECT_EQ(std::u16string(date), u"two");
}

// Files that are there but held by another open: both holders keep them as
// they are, say so, and go on with the defaults in memory; the start-up's
// completion of the options does not report a failed save.
TEST_F(Holders, FilesThatCannotBeReadAreKept) {
  // One-byte text on purpose: a save writes two-byte text, so even a save of the same contents
  // would change these bytes.
  const Bytes player = Ansi("[Multiplayer]\r\nPassword=secret\r\n");
  const std::u16string optionsPath = Put("Options.ini", player);
  const std::u16string versionPath = Put("BuildVersion.ini", player);
  // While these handles are open the files exist but cannot be read, which the holders must tell
  // apart from files that are absent.
  const int32_t heldOptions = FileOpen(optionsPath.c_str(), kOpenReadWrite);
  const int32_t heldVersion = FileOpen(versionPath.c_str(), kOpenReadWrite);
  ASSERT_GE(heldOptions, 0);
  ASSERT_GE(heldVersion, 0);

  iniFileClass* doc = options.LoadOptions(optionsPath.c_str());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_nNotRead, iniNotReadUnreadable);
  iniFileClass* borrowed = nullptr;
  ASSERT_EQ(options.AcquireOptions(&borrowed), 1);
  EXPECT_EQ(EnsureOptionDefaults(borrowed, folder.Path().c_str(), optDefaultSettings{}), 0);
  EXPECT_EQ(borrowed->HasKey(u"Multiplayer", u"Password"), 1);  // the default, in memory
  EXPECT_EQ(options.SaveAndReleaseOptions(&borrowed), 0);
  EXPECT_EQ(options.m_pOptionsIniFile, doc);  // kept, not read again

  iniFileClass* record = version.OpenVersionFile(versionPath.c_str());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_nNotRead, iniNotReadUnreadable);
  record->SetString(u"Version", u"BuildDate", u"now");
  // The release returns nothing, so the refused write shows only in the warning and in the
  // unchanged file.
  version.ReleaseVersionFile();

  FileClose(heldOptions);
  FileClose(heldVersion);
  EXPECT_EQ(ReadBytes(folder.Native("Options.ini")), player);
  EXPECT_EQ(ReadBytes(folder.Native("BuildVersion.ini")), player);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(Errors().empty()) << Narrow(Errors().front());
  const std::u16string kept = u" could not be read: it is kept as it is, not saved!";
  // One warning for each file, although the options were loaded, completed with defaults and then
  // saved.
  EXPECT_EQ(debug.Texts(dbgKindWarning),
            (std::vector<std::u16string>{u"File " + optionsPath + kept, u"File " + versionPath + kept}));
}

TEST_F(Holders, HoldersThatCannotMakeTheirDocumentGiveNull) {
  FailingAllocations fail(sizeof(iniFileClass));
  EXPECT_EQ(options.LoadOptions(Path("Options.ini").c_str()), nullptr);
  EXPECT_EQ(version.OpenVersionFile(Path("BuildVersion.ini").c_str()), nullptr);
  fail.Stop();
  // A failed open does not count as a borrow, so a caller that got null has nothing to release.
  EXPECT_EQ(version.m_nReferenceCount, 0);
  iniFileClass* borrowed = nullptr;
  EXPECT_EQ(options.AcquireOptions(&borrowed), 0);
}

// A registry that records what it is asked.
class RecordingRegistry final : public intIInterfaceManagerClass {
 public:
  struct Call {
    std::string what;
    std::u16string tag;
    // Null for an unregistration. The pointer is only recorded, not owned, whereas the tag is
    // copied into a string.
    void* iface;
  };
  int32_t RegisterInterface(const char16_t* tag, void* iface, kvModuleHandle owner) override {
    // Keeps apart registrations with and without an owning module; the test expects none to be
    // named.
    calls.push_back({owner == nullptr ? "register" : "register-owned", tag, iface});
    return 1;
  }
  int32_t UnregisterInterface(const char16_t* tag) override {
    calls.push_back({"unregister", tag, nullptr});
    return 1;
  }
  int32_t GetInterface(const char16_t*, void**) override { return 0; }
  int32_t ReleaseInterface(const char16_t*, void**) override { return 0; }
  int32_t CanUnloadModule(kvModuleHandle, intUnloadCallback) override { return 1; }
  std::vector<Call> calls;
};

TEST_F(Holders, RegistrationAndShutdown) {
  RecordingRegistry registry;
  // The global now points to a local object, so it has to be cleared before the test returns.
  g_pInterfaceManager = &registry;
  EXPECT_EQ(RegisterOptions(), 1);
  EXPECT_EQ(RegisterVersion(), 1);
  ASSERT_EQ(registry.calls.size(), 2u);
  EXPECT_EQ(registry.calls[0].what, "register");
  EXPECT_EQ(registry.calls[0].tag, u"OPT");
  EXPECT_EQ(registry.calls[1].tag, u"VER");
  // A void pointer carries no type, so each cast must name the interface under which the object
  // was registered.
  auto* opt = static_cast<optIOptionsClass*>(registry.calls[0].iface);
  auto* ver = static_cast<verIVersionClass*>(registry.calls[1].iface);

  EXPECT_EQ(ver->IsBuildChanged(), 1);
  iniFileClass* doc = opt->LoadOptions(Path("Options.ini").c_str());
  iniFileClass* borrowed = nullptr;
  opt->AcquireOptions(&borrowed);
  // A second borrow into the same variable still counts, which is why the shutdown reports 2.
  opt->AcquireOptions(&borrowed);
  doc->SetInt(u"S", u"K", 1);
  ver->OpenVersionFile(Path("BuildVersion.ini").c_str());
  // Both flags are moved off their starting values so that the second registration can be seen to
  // reset them.
  opt->SuppressDefaultWrites(1);
  ver->SetBuildChanged(0);

  // Shut down while borrowed: reported, destroyed, nothing written.
  EXPECT_EQ(UnregisterVersion(), 1);
  EXPECT_EQ(UnregisterOptions(), 1);
  EXPECT_EQ(debug.Texts(dbgKindWarning),
            (std::vector<std::u16string>{u"Reference count for VersionIniFile is 1!",
                                         u"Reference count for OptionIniFile is 2!"}));
  EXPECT_EQ(registry.calls[2].what + Narrow(registry.calls[2].tag), "unregisterVER");
  EXPECT_EQ(registry.calls[3].what + Narrow(registry.calls[3].tag), "unregisterOPT");
  EXPECT_FALSE(std::filesystem::exists(folder.Native("Options.ini")));
  EXPECT_FALSE(std::filesystem::exists(folder.Native("BuildVersion.ini")));

  // Registering again starts from nothing.
  EXPECT_EQ(RegisterOptions(), 1);
  EXPECT_EQ(RegisterVersion(), 1);
  // The interface pointers from the first registration are used again, so this relies on the
  // holders keeping their addresses.
  EXPECT_EQ(opt->AcquireOptions(&borrowed), 0);
  EXPECT_EQ(ver->IsBuildChanged(), 1);
  EXPECT_EQ(opt->SuppressDefaultWrites(0), 0);
  UnregisterVersion();
  UnregisterOptions();
  g_pInterfaceManager = nullptr;
  EXPECT_EQ(RegisterOptions(), 0);  // no registry
}

}  // namespace
}  // namespace initest
