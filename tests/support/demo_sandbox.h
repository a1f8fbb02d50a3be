#pragma once
// The staged demo game (the program, its nineteen modules and the catalogs
// the build made) in a sandbox of its own: the staged tree is the start
// folder.
#include "tests/support/program_sandbox.h"

#ifndef KESTROVA_DEMO_STAGE_DIR
#error "KESTROVA_DEMO_STAGE_DIR must name the staged tree"
#endif

class DemoSandbox : public sandbox::ProgramSandbox {
 public:
  DemoSandbox() : ProgramSandbox("KestrovaDemo", KESTROVA_DEMO_STAGE_DIR) {}
};
