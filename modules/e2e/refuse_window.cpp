// Linked into the tests' own build of the program: the main window is
// refused before the program starts, so that its failure path can be run.
#include "shell/main_window.h"

namespace {

const bool s_windowRefused = (SetMainWindowCreationFailureForTesting(true), true);

}  // namespace
