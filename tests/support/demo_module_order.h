// The demo game's modules in the order the shell loads and unloads them,
// for tests that check a run's log against it.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace demo_order {

using Strings = std::vector<std::string>;

// Each module name followed by a blank and suffix ("MenuSystem loaded").
inline Strings Suffixed(const Strings& modules, const std::string& suffix) {
  Strings out;
  for (const std::string& m : modules) out.push_back(m + " " + suffix);
  return out;
}

// The parts one after another.
inline Strings Concat(std::initializer_list<Strings> parts) {
  Strings out;
  for (const Strings& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Start-up loads these, the end unloads them in the reverse order.
inline const Strings kStartupLoads = {"InputManager", "SoundManager", "TextManager", "ControlMap",
                                      "ObjectManager", "GraphicsEngine", "TerrainEngine", "MissionManager"};
inline const Strings kShutdownUnloads = {"MissionManager", "TerrainEngine", "GraphicsEngine", "ObjectManager",
                                         "ControlMap", "TextManager", "SoundManager", "InputManager"};
// Each menu phase, and each flight phase, loads and then unloads these.
inline const Strings kMenuLoads = {"DisplayManager", "Fader", "MenuSystem"};
inline const Strings kMenuUnloads = {"MenuSystem", "Fader", "DisplayManager"};
inline const Strings kFlightLoads = {"ParticleSystem", "EnvironmentSystem", "WorldManager", "ViewManager",
                                     "MessageSystem", "SpeechSystem", "Fader", "FlightEngine"};
inline const Strings kFlightUnloads = {"FlightEngine", "Fader", "SpeechSystem", "MessageSystem",
                                       "ViewManager", "WorldManager", "EnvironmentSystem", "ParticleSystem"};

}  // namespace demo_order
