#pragma once
// The interfaces that the game's plug-in modules publish and the shell calls.
// One header per tag; this one includes them all and fixes what they share.
//
//   "SND" snd_sound_manager.h     sndISoundManagerClass    SoundManager
//   "OBJ" obj_object_manager.h    objIObjectManagerClass   ObjectManager
//   "TER" ter_terrain_engine.h    terITerrainEngineClass   TerrainEngine
//   "CTL" ctl_control_map.h       ctlIControlMapClass      ControlMap
//   "MMG" mmg_mission_manager.h   mmgIMissionManagerClass  MissionManager
//   "MNU" mnu_menu_system.h       mnuIMenuSystemClass      MenuSystem
//   "FLT" flt_flight_engine.h     fltIFlightEngineClass    FlightEngine
//   "MSN" msn_mission_screens.h   msnIMissionScreensClass  a start-up module
//   "INP" inp_input_manager.h     inpIInputManagerClass    InputManager
//   "DSP" dsp_display_manager.h   dspIDisplayManagerClass  DisplayManager
//   "GFX" gfx_graphics_engine.h   gfxIGraphicsEngineClass  GraphicsEngine
//   "NET" net_network_layer.h     netINetworkLayerClass    NetworkLayer
//
// Slot layout. Every interface begins with the operations the shell calls,
// in the order its header lists them, in slots 0, 1, 2, ... with nothing
// between them. A module that offers more (to other modules, through the
// same tag) appends its own operations after the last of them, for instance
// by deriving a richer interface from the one here and publishing that:
//
//   class sndIMyMixerClass : public sndISoundManagerClass {
//    public:
//     virtual void PlaySample(int32_t id) = 0;  // slot 3
//   };
//
// So a shell built against these headers reaches the same slots in every
// module, and a module never has to pad its own interface with operations it
// does not have.
//
// Common rules (design of every header here):
// - Texts are UTF-16, null-terminated; paths are full paths with backslashes
//   of at most 259 characters. The pointers are lent for the call only: a
//   module that needs a text later copies it.
// - No result is examined by the shell except those the headers name
//   (Run, CheckBuild).
// - Every operation is called on the main thread, by the shell between the
//   GetInterface and the ReleaseInterface of the tag. Activation calls
//   (SetActive, OnDeactivate) may arrive nested inside the module's own Run,
//   from window messages dispatched by PumpMessages.
// - No operation may throw; interfaces have no data and no virtual
//   destructor (the module owns its object and never deletes it through
//   the interface).
#include <kestrova/interfaces/ctl_control_map.h>
#include <kestrova/interfaces/dsp_display_manager.h>
#include <kestrova/interfaces/flt_flight_engine.h>
#include <kestrova/interfaces/gfx_graphics_engine.h>
#include <kestrova/interfaces/inp_input_manager.h>
#include <kestrova/interfaces/mmg_mission_manager.h>
#include <kestrova/interfaces/mnu_menu_system.h>
#include <kestrova/interfaces/msn_mission_screens.h>
#include <kestrova/interfaces/net_network_layer.h>
#include <kestrova/interfaces/obj_object_manager.h>
#include <kestrova/interfaces/snd_sound_manager.h>
#include <kestrova/interfaces/ter_terrain_engine.h>
