// Joins the data-source layer to the handles' report documents: a document's composite gets
// its KvDataSourceState on first use, the state's database errors go to the handle that owns
// the document, and the state goes when the handle's document set is destroyed.
#pragma once
#include <string>

class CKvDoc;
struct KvDataSourceState;

namespace ktw::rt {

// The document's data-source state, created on first use; null without a document.
KvDataSourceState* DataSourceStateOf(CKvDoc* doc);
// Drops the document's connection and deletes its state (the handle's document set is about
// to be destroyed). Nothing happens without a state.
void ReleaseDataSourceState(CKvDoc* doc);
// Asks a question of the document's user (text, message-box type) and gives the answer.
// A plain function, so nothing of it is destroyed at unload.
using DocumentMessageHook = int (*)(CKvDoc*, const std::string&, int);
// The profile's questions go through this hook; none is installed by default.
void SetDocumentMessageHook(DocumentMessageHook hook);
// Files a database error of the document's state (as "D" on the handle that owns the
// document); the C convention installs it. Without one the errors are only kept by the state.
using DatabaseErrorHook = void (*)(const CKvDoc*, const std::string&);
void SetDatabaseErrorHook(DatabaseErrorHook hook);

}  // namespace ktw::rt
