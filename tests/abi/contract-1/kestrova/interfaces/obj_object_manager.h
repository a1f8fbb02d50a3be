#pragma once
// objIObjectManagerClass ("OBJ"), published by the ObjectManager module.
// Slot layout and common rules: interfaces/game_modules.h.
//
// At start-up the shell calls SetDirectories, then (once the object
// catalogs are open) Initialize; at the end of the run Shutdown, after the
// terrain's Shutdown and before the object catalogs close.

inline constexpr char16_t kObjectManagerTag[] = u"OBJ";

class objIObjectManagerClass {
 public:
  // The object list file ([Objects] InitFile under the user-side object
  // folder). The module reports its own failures; the shell goes on.
  virtual void Initialize(const char16_t* initFile) = 0;
  // Ends what Initialize began. Called once at the end of the run, also
  // when Initialize failed or never came (a start that ended early).
  virtual void Shutdown() = 0;
  // The start-side (installation) and user-side object folders.
  virtual void SetDirectories(const char16_t* startFolder, const char16_t* userFolder) = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(objIObjectManagerClass) == sizeof(void*));
