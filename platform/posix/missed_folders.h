#pragma once
// The folders in which recent paths of the case-insensitive resolution
// (posix/path_resolve.cpp) ended: a component that matched nothing in any
// case. The opens that look on disk before the catalogs miss this way again
// and again, in a few folders; while they do, such a path is answered from
// the remembered listing of the deepest of these folders that it runs
// through (folder_listing.h, checked against the folder's time: one stat),
// without a look at the path itself or at the folders above.
//
// At most kMaxFolders are kept, the oldest replaced first; a folder path
// longer than kMaxPath is not kept. Safe from any thread.
#include <cstdint>

namespace missed_folders {

constexpr int kMaxFolders = 16;
constexpr int kMaxPath = 256;

// The resolution of a converted path ended in the folder text[0, start)
// ("" for the current folder; else it ends in '/'): the component at start
// matched nothing in any case. Also turns the shortcut on.
void Note(const char* text, int32_t start);

// True when the converted path text runs, exactly as written, through a
// noted folder whose remembered listing is current and holds the next
// component in no case: the path names nothing. False when that cannot be
// told so (the shortcut is off, no folder fits, the listing is out of date,
// or the component is there), and then the caller resolves the path; a
// folder that was looked at (one stat) and did not answer turns the
// shortcut off until the next Note, so that paths that exist pay for it
// once at most.
bool PathNamesNothing(const char* text);

}  // namespace missed_folders
