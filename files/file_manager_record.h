#pragma once
// fmgFileHandleRecord: the file manager's record of one open file, disk file
// or catalog member. The open-file list owns it; a catalog creates the
// record of a member it opens (and gives its open-member count back when the
// record is closed).
//
// Member positions are absolute offsets in the catalog file. A member's bytes
// are [nStart, nStart + nSize); nPosition may be anywhere after a seek (reads
// clamp it to the member).
#include <cstdint>

#include "interfaces/fmg_file_manager.h"

class fmgCatalogClass;

struct fmgFileHandleRecord {
  fmgCatalogClass* pCatalog;  // null for a disk file
  fmgFileHandle nHandle;      // what the caller holds: the descriptor of a disk file
  int32_t nStart;             // member only: first byte of the member in the catalog
  int32_t nPosition;          // member only: current position in the catalog
  int32_t nSize;              // member only: size in bytes
};
