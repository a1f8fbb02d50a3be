#pragma once
// The build record: "BuildVersion.ini" in the common game folder keeps, for
// each player folder, the build date of the program that last ran with it
// and whether the product's own program file stood in the start directory.
// From it the start learns whether the build changed since the last run with
// the same folder ("VER" SetBuildChanged) and how many numbered catalogs to
// open. A folder whose record says "TotalConversion" keeps the plain catalog
// names and its record untouched.
//
// One section per player folder, named by the full path of the user folder
// ("Version" when that is empty):
//   TotalConversion  TRUE/FALSE, never written by the shell (FALSE added)
//   BuildDate        the build-date text of the last build that ran
//   Kestrova         TRUE/FALSE, whether the product's program file exists
// Nothing is reported.
#include <cstdint>

#include "shell/startup_configuration.h"

class iniFileClass;

// The product's name: the key, the program name that is compared without
// regard to case, and the base name of the program file looked for.
inline constexpr char16_t kProductName[] = u"Kestrova";
inline constexpr char16_t kBuildVersionFileName[] = u"BuildVersion.ini";

// Updates the section of userFolder in the build record version (a document
// with write-back of defaults, so that the keys read are added when missing)
// against the glue's build-date text (GetBuildDateText). 1 when the record
// changed in a way that counts as a new build: another build date (compared
// without regard to case), or, for the program named "Kestrova", a change of
// whether the program file (startDirectory + "Kestrova" with the platform's
// program extension, disk first, then the open catalogs) exists. 0
// otherwise, at once for a total conversion, and for a null document.
// counts becomes 4 and 1 when that program file exists and for a program of
// any other name; it is left alone otherwise. A program of another name adds
// "Kestrova" TRUE only when the key is missing.
int32_t UpdateBuildVersion(iniFileClass* version, const char16_t* programName,
                           const char16_t* userFolder, const char16_t* startDirectory,
                           CatalogCounts& counts);

// The build record step of the start: config.counts back to 0, then, when
// "VER" is registered and gives a document for common game folder +
// "BuildVersion.ini", UpdateBuildVersion with the configuration's program
// name, user folder and start directory, SetBuildChanged with its result
// and ReleaseVersionFile (the file is written). Without a document the
// counts stay 0 and the build-changed flag keeps its value.
void RecordBuildVersion(StartupConfiguration& config);
