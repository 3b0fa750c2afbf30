// Creating and destroying a report document set: a CKvDoc with its CKvComposite and CKvRepIO
// (each given the document) and, for the runtime library, the 1826-byte work buffer.
#pragma once
#include "doclib/KvDoc.h"

namespace ktw::doclib {

// Creates the document, then the composite and the record reader, stores them in the document
// and, when withWorkBuffer, allocates the zero-filled work buffer. Null when memory runs out
// (nothing is left behind). Owner references and preparation are the creator's.
CKvDoc* CreateDocSet(bool withWorkBuffer);

// Destroys a set in its order: every library still open is flushed and closed, the block cache
// freed, the work buffer freed, then the composite, the record reader and the document deleted.
// A data-source connection held by the composite must be dropped by its layer beforehand.
// Returns 0, or 1 when a library could not be written back on closing. Null does nothing.
int DestroyDocSet(CKvDoc* doc);

}  // namespace ktw::doclib
