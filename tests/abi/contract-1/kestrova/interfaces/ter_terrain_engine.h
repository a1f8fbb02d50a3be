#pragma once
// terITerrainEngineClass ("TER"), published by the TerrainEngine module.
// Slot layout and common rules: interfaces/game_modules.h.
//
// At start-up the shell calls SetDirectories, then Initialize right after
// the object manager's; at the end of the run Shutdown, before the object
// manager's.

inline constexpr char16_t kTerrainEngineTag[] = u"TER";

class terITerrainEngineClass {
 public:
  // Sets the terrain up from the folders given before. The module reports
  // its own failures; the shell goes on.
  virtual void Initialize() = 0;
  // Ends what Initialize began. Called once at the end of the run, also
  // when Initialize failed or never came (a start that ended early).
  virtual void Shutdown() = 0;
  // The start-side (installation) and user-side terrain folders.
  virtual void SetDirectories(const char16_t* startFolder, const char16_t* userFolder) = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(terITerrainEngineClass) == sizeof(void*));
