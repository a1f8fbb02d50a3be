/*
 * Turns every operation of the interface into one line of text in calls, so a test can compare a
 * whole conversation with the shell, order included, against a vector of strings. The overrides
 * pass through one of two Note overloads: one just records, the other also hands back the answer.
 * Nothing is ever removed here, so a test that reuses the object clears calls itself. Settings are
 * recorded but not kept: SetWindowed(0) leaves IsWindowed() answering 3.
 */
#pragma once
// A shell interface ("APP") for tests: records which operations were called
// with which arguments and answers with fixed values.
#include <cstdint>
#include <string>
#include <vector>

#include "interfaces/app_application_shell.h"

class FakeShell final : public appIApplicationShellClass {
 public:
  std::vector<std::string> calls;  // "Name(arguments)"
  kvGuid guid = {0x01020304u, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  // Set to false to make GetApplicationGuid() answer null; the call is recorded either way.
  bool haveGuid = true;

  int32_t PumpMessages() override { return Note("PumpMessages()", 1); }
  void RequestQuit() override { Note("RequestQuit()"); }
  int32_t IsActive() override { return Note("IsActive()", 2); }
  void SetActive(int32_t active) override { Note("SetActive(" + std::to_string(active) + ")"); }
  const char16_t* GetProgramName() override { return Note("GetProgramName()", u"Program"); }
  const char16_t* GetStartDirectory() override { return Note("GetStartDirectory()", u"Start"); }
  const char16_t* GetLocalDataDirectory() override { return Note("GetLocalDataDirectory()", u"Local"); }
  const char16_t* GetUserDirectory() override { return Note("GetUserDirectory()", u"User"); }
  const char16_t* GetCommonDataDirectory() override { return Note("GetCommonDataDirectory()", u"Common"); }
  void SetLocalDataDirectory(const char16_t* path) override { Note("SetLocalDataDirectory(" + Text(path) + ")"); }
  void SetUserDirectory(const char16_t* path) override { Note("SetUserDirectory(" + Text(path) + ")"); }
  void SetWindowed(int32_t windowed) override { Note("SetWindowed(" + std::to_string(windowed) + ")"); }
  int32_t IsWindowed() override { return Note("IsWindowed()", 3); }
  void appSetForeground(int32_t show) override { Note("appSetForeground(" + std::to_string(show) + ")"); }
  void SetWindowRectangle(int32_t left, int32_t top, int32_t width, int32_t height) override {
    Note("SetWindowRectangle(" + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(width) + "," +
         std::to_string(height) + ")");
  }
  // Out-parameters do not appear in the recorded line, and a null pointer is recorded like any
  // other. The forwarder test relies on right being 3.
  void GetWindowRectangle(appRectangle* rectangle) override {
    Note("GetWindowRectangle()");
    if (rectangle != nullptr) *rectangle = {1, 2, 3, 4};
  }
  void MinimizeWindow() override { Note("MinimizeWindow()"); }
  void RestoreWindow() override { Note("RestoreWindow()"); }
  void GetScreenSize(int32_t* width, int32_t* height) override {
    Note("GetScreenSize()");
    if (width != nullptr) *width = 640;
    if (height != nullptr) *height = 480;
  }
  void ShowMouseCursor(int32_t show) override { Note("ShowMouseCursor(" + std::to_string(show) + ")"); }
  int32_t GetProcessorCount() override { return Note("GetProcessorCount()", 8); }
  void SetPendingText(const char16_t* text) override { Note("SetPendingText(" + Text(text) + ")"); }
  int32_t HasPendingText() override { return Note("HasPendingText()", 1); }
  kvWindowHandle GetWindowHandle() override { return Note("GetWindowHandle()", reinterpret_cast<kvWindowHandle>(0x1230)); }
  kvInstanceHandle GetInstanceHandle() override {
    return Note("GetInstanceHandle()", reinterpret_cast<kvInstanceHandle>(0x4560));
  }
  const kvGuid* GetApplicationGuid() override { return Note("GetApplicationGuid()", haveGuid ? &guid : nullptr); }
  void ReservedA() override { Note("ReservedA()"); }
  void ReservedB() override { Note("ReservedB()"); }
  // Both arguments are left out of the line, and the callback is neither kept nor called.
  void AddMessageCallback(uint32_t, MessageCallback) override { Note("AddMessageCallback()"); }
  void RemoveMessageCallback(uint32_t, MessageCallback) override { Note("RemoveMessageCallback()"); }

 private:
  // Narrows unit by unit, which is exact for ASCII texts. Null and the empty text both give "", so
  // the record cannot tell them apart.
  static std::string Text(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text);
    return out;
  }
  void Note(const std::string& call) { calls.push_back(call); }
  // T is taken by value, so a literal such as u"Program" decays to a pointer and fits the
  // override's return type.
  template <class T>
  T Note(const std::string& call, T result) {
    calls.push_back(call);
    return result;
  }
};
