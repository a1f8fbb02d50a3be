#pragma once
// mmgIMissionManagerClass ("MMG"), published by the MissionManager module.
// Slot layout and common rules: interfaces/game_modules.h.
//
// At start-up, once the mission catalogs are open, the shell calls
// SetDirectories, SetMissionsDirectory, SetCampaignsDirectory,
// SetPilotDataDirectory, SetSharedDirectory, SetNetworkLayer, Initialize and
// SetPilotListFile, in this order (not the slot order); at the end of the
// run Shutdown, once the mission catalogs are closed again.

inline constexpr char16_t kMissionManagerTag[] = u"MMG";

class mmgIMissionManagerClass {
 public:
  // The mission-control list file ([MissionManager] InitFile under the
  // user-side mission-control folder). Failures are the module's to report.
  virtual void Initialize(const char16_t* initFile) = 0;
  // Ends what Initialize began. Called once at the end of the run, also
  // when Initialize failed or never came (a start that ended early).
  virtual void Shutdown() = 0;
  // The start-side and user-side mission-control folders.
  virtual void SetDirectories(const char16_t* startFolder, const char16_t* userFolder) = 0;
  // The player's missions folder.
  virtual void SetMissionsDirectory(const char16_t* folder) = 0;
  // The campaigns folder.
  virtual void SetCampaignsDirectory(const char16_t* folder) = 0;
  // The file name of the network module (the NetworkLayerDLL setting),
  // which the shell never loads itself; "" when none is configured.
  virtual void SetNetworkLayer(const char16_t* moduleName) = 0;
  // The player's pilot-data folder.
  virtual void SetPilotDataDirectory(const char16_t* folder) = 0;
  // The pilot list file ([MissionManager] PilotListFile under the pilot-data
  // folder).
  virtual void SetPilotListFile(const char16_t* file) = 0;
  // The common game folder, shared by every player of the machine.
  virtual void SetSharedDirectory(const char16_t* folder) = 0;
};

// One pointer to the table of operations, no data: the contract.
static_assert(sizeof(mmgIMissionManagerClass) == sizeof(void*));
