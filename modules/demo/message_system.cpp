// MessageSystem ("MSG"): messages on screen, each for the time
// "MessageSystem.ini" of the flight data catalog sets, with their texts
// from the flight's text table ("FlightText.ini", through "TXT").
#include <cstdint>

#include "glue/messages.h"
#include "glue/module_export.h"
#include "ini/ini_file.h"
#include "modules/demo/common/demo_interfaces.h"
#include "modules/demo/common/demo_module.h"
#include "util/wide_string.h"

// Holds a single on-screen message that Post fills, Update times out and GetShown copies to the
// caller. There is no queue: a new post replaces the text still showing and starts its time
// afresh. InitDLL clears the message and reads the lifetime that later posts use.
KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry);
KV_MODULE_EXPORT int32_t ExitDLL();

namespace {

constexpr demoIdentity kWho{u"MessageSystem", u"Message"};
constexpr int32_t kChars = 128;

char16_t s_szShown[kChars] = {};
float s_fLeft = 0.0f;  // seconds the shown message stays
float s_fLifetime = 3.0f;
int32_t s_nPosted = 0;

class Messages final : public msgIDemoMessagesClass {
 public:
  int32_t Post(const char16_t* key) override {
    demoHeld<txtIDemoTextClass> text(kDemoTextTag);
    // Without the text module nothing changes: an earlier message keeps its text and its remaining
    // time.
    if (!text) return 0;
    text->GetText(u"FlightText.ini", key, s_szShown, kChars);
    s_fLeft = s_fLifetime;
    ++s_nPosted;
    dbgPrintInfo(u"message: %s", s_szShown);
    return 1;
  }
  void Update(float seconds) override {
    if (s_fLeft <= 0.0f) return;
    s_fLeft -= seconds;
    // The text itself marks whether a message is showing, since GetShown tests only that, so it
    // must be emptied when time runs out. With a lifetime of 3 and steps of 0.5 s, the sixth
    // update clears it.
    if (s_fLeft <= 0.0f) SetEmpty(s_szShown);
  }
  int32_t GetShown(char16_t* out, int32_t capacity) override {
    CopyString(out, s_szShown, capacity);
    return IsEmpty(s_szShown) ? 0 : 1;
  }
};

Messages s_Messages;
const demoPublished kTags[] = {{kDemoMessagesTag, static_cast<msgIDemoMessagesClass*>(&s_Messages)}};

}  // namespace

int32_t InitDLL(kvModuleHandle self, intIInterfaceManagerClass* registry) {
  SetEmpty(s_szShown);
  s_fLeft = 0.0f;
  // Also the fallback when the file or its Lifetime key is absent.
  s_fLifetime = 3.0f;
  s_nPosted = 0;
  DemoAttach(kWho, self, registry, kTags, 1);
  iniFileClass settings;
  if (DemoReadSettings(settings, u"MessageSystem.ini")) {
    s_fLifetime = settings.GetFloat(u"Messages", u"Lifetime", s_fLifetime);
  }
  return 1;
}

int32_t ExitDLL() {
  dbgPrintInfo(u"%d messages", s_nPosted);
  return DemoDetach(kWho, kTags, 1);
}
