#pragma once
// Building and taking apart paths held in fixed UTF-16 buffers.
//
// The separator is the backslash only ('/' is an ordinary character); a
// drive is recognised by a ':' anywhere in a path; ".\" is the current
// folder. Null and "" are alike: an empty input gives an empty output unless
// a function says otherwise.
//
// Every function that writes a buffer takes its size in characters with the
// terminator, never writes past it, cuts what does not fit and always
// terminates (when the buffer is not null and size >= 1). The functions that
// take one path and write one output (GetDirectory, GetExtension,
// GetFileName, StripExtension, GetBaseName, ReplaceExtension) accept the
// path's own buffer as output; the others need an output apart from their
// inputs. Nothing is allocated, nothing reported.
//
// Extension rule: a path has an extension when a '.' stands among its last
// five characters and after its last backslash; the extension is the text
// after the last such '.'. "x.jpeg" has "jpeg", "x.html5" none, "a.b\c" none.
#include <cstdint>

// base + relative into out:
//  1. an empty relative path gives "";
//  2. an empty base starts the output as ".\" and counts as the current
//     folder, as does a base of exactly ".\"; otherwise out starts as base;
//  3. a relative path without a backslash is appended with
//     AppendPathComponent, unresolved ("..", too);
//  4. when the base is the current folder, or the relative path holds a ':'
//     (or, where FsLeadingBackslashIsAbsolute, begins with a backslash), out
//     is the relative path;
//  5. otherwise the leading components of the relative path (its first 259
//     characters) are resolved against out: ".." drops out's trailing
//     backslash and cuts out at its last one ("" when it has none); "." is
//     skipped; an empty component empties out and the rest after it is
//     appended as it is; the first other component, and everything after
//     it, is appended unresolved with AppendPathComponent.
// "C:\G" + "..\D\x" gives "C:\D\x"; "C:\G" + "D:\x" gives "D:\x".
void MakePath(const char16_t* base, const char16_t* relative, char16_t* out, int32_t size);

// MakePath, then AppendExtension of defaultExtension when one is given and
// the (non-empty) result has no extension.
void MakePathExt(const char16_t* base, const char16_t* relative, const char16_t* defaultExtension,
                 char16_t* out, int32_t size);

// folder, a backslash when the folder is non-empty, does not end with one and
// name does not begin with one, then name; an empty name gives the folder.
void JoinPath(const char16_t* name, const char16_t* folder, char16_t* out, int32_t size);

// Appends to the text in out a backslash when that text is non-empty and does
// not end with one, then component. Nothing when out is already full.
void AppendPathComponent(char16_t* out, int32_t size, const char16_t* component);

// Appends to the text in out a '.' unless extension has one by the extension
// rule, then extension. Nothing for an empty extension or a full out.
void AppendExtension(char16_t* out, int32_t size, const char16_t* extension);

// The extension's '.' in path, or null when it has none.
const char16_t* FindExtension(const char16_t* path);
char16_t* FindExtension(char16_t* path);

// The path up to (not including) its last backslash; ".\" when it has none.
void GetDirectory(const char16_t* path, char16_t* out, int32_t size);
// The extension without its '.'; "" when there is none.
void GetExtension(const char16_t* path, char16_t* out, int32_t size);
// The text after the last backslash (the whole path when there is none).
void GetFileName(const char16_t* path, char16_t* out, int32_t size);
// The path without its extension and the extension's '.'.
void StripExtension(const char16_t* path, char16_t* out, int32_t size);
// GetFileName without the extension.
void GetBaseName(const char16_t* path, char16_t* out, int32_t size);
// StripExtension, then AppendExtension when an extension is given.
void ReplaceExtension(const char16_t* path, const char16_t* extension, char16_t* out, int32_t size);

// The file name of path preceded by its `levels` nearest parent folders,
// joined with backslashes: "a\b\c\f.x" with 2 levels gives "b\c\f.x". An
// empty component (two backslashes in a row) uses up its level and adds
// nothing; the climb ends at the top of the path and at a folder that is
// the current folder marker ("." or ".\"), which adds nothing either.
void GetTailPath(const char16_t* path, char16_t* out, int32_t size, int32_t levels);

// 1 when path names a place whatever the current directory is: a drive and
// a backslash ("C:\x"), two backslashes ("\\server\share"), or, where
// FsLeadingBackslashIsAbsolute, one backslash ("\home\x"); else 0 (also for
// "" and ".\x").
int32_t IsAbsolutePath(const char16_t* path);

// 1 when path has an extension that equals extension without regard to case
// ("X.CAT" and "cat"); else 0.
int32_t HasExtension(const char16_t* path, const char16_t* extension);
