#pragma once
// Where a document's lookup indexes are kept: beside the document, not in
// it. The layout of iniFileClass is the module contract's, and the shell's
// copy of the document code and a module's copy (of another build, maybe)
// work on the same documents; each copy keeps the indexes of the documents
// it looked names up in here, in a table of its own.
//
// An index is only a shortcut: it is checked against its list before every
// use (ini/ini_lookup_index.h), so a document changed by the other copy is
// indexed again, and a document the table has no room for is searched.
// The indexes left when this copy of the code ends (a module's library is
// freed, the program exits) are freed then.
// Not part of the module contract. Safe from any thread; the indexes
// themselves are used under their document's owner's serialisation.
#include <cstdint>

class iniFileClass;
class iniLookupIndex;

// The index of document, made on first use (from the module's allocation
// functions); null when memory runs out or the table is full.
iniLookupIndex* iniLookupOf(const iniFileClass* document);
// The index of document when one was made, else null.
iniLookupIndex* iniExistingLookupOf(const iniFileClass* document);
// Frees document's index, if any, and forgets the document (its Release).
void iniDropLookupOf(const iniFileClass* document);
// The documents that have an index now (for tests).
int32_t iniIndexedDocumentCount();
