#pragma once
// Free functions that reach the file manager through g_pFileManager, usable
// whether or not a file manager exists. Apart from the refusal of a damaged
// member below they report nothing themselves; the file manager's
// operations report as they always do.
#include <cstdint>

// Copies the file source to destination wherever source lies:
//   - found on disk (the cache copy while the cache is on, else under the
//     root directory; exactly the file OpenFile with fmgSearchDisk opens):
//     its bytes are copied to destination (taken from the current
//     directory), replacing an existing file;
//   - otherwise found in a catalog: the member is extracted to destination
//     under the root directory (where CreateFile would make it); when that
//     file cannot be created, "Unable to create file %s!" is reported with
//     destination, as CreateFile reports it. A damaged member (GetFileDamage
//     of the file manager: the rule of kestrova-cat verify; also any member
//     of a negative size) is not copied: "Unable to copy %s to %s, a damaged
//     catalog member: %s!" (source, destination, the catalog and why), 0,
//     and nothing is written, so that the destination stays as it was.
// Either way the bytes go to a temporary file beside the destination that
// then replaces it in one step (platform/file_replace.h: a new file is its
// owner's only, a link is written through), so that a failed or cut copy
// leaves no part of a file: the destination is as it was before, or
// missing when it was. An existing destination that is open anywhere is
// not replaced.
// 1 when every byte was copied. 0 without a file manager, for an empty
// source, when source is nowhere (nothing is created), or when the copy
// fails.
int32_t CopyFileAny(const char16_t* destination, const char16_t* source);

// ChangeDirectory(path); without a file manager the process's current
// directory is changed directly. 1 on success, 0 on failure or for an empty
// path.
int32_t SetCurrentDir(const char16_t* path);
// FileExists(path, mode); 0 for an empty path or without a file manager.
int32_t QueryFileExists(const char16_t* path, int32_t mode);
// 1 when the disk holds nothing at path (OpenFile with fmgSearchDisk finds
// nothing, for want of the file); 0 when a file is there, also one that
// cannot be opened (OpenFile reports it), and without a file manager.
int32_t QueryFileMissing(const char16_t* path);
// GetFileSize(path, mode); 0 without a file manager.
int32_t QueryFileSize(const char16_t* path, int32_t mode);
// GetCheckSum(path, mode); 0 without a file manager.
uint32_t QueryCheckSum(const char16_t* path, int32_t mode);
// PushDirectory(); 0 without a file manager.
int32_t QueryPushDirectory();
// PopDirectory(); nothing without a file manager.
void QueryPopDirectory();
