#pragma once
// exmIExampleClass ("EXM"): what the example module publishes. Like every
// module interface: an abstract class, operations in a fixed order, no data,
// no virtual destructor, fixed-width types and UTF-16 texts.
#include <cstdint>

class exmIExampleClass {
 public:
  // Writes the module's greeting into out (size characters with the
  // terminator, cut to fit): its length.
  virtual int32_t Greet(char16_t* out, int32_t size) = 0;
  // How often Greet has been called since the module was loaded.
  virtual int32_t GreetCount() = 0;
};
