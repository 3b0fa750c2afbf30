// Joins the data-source layer to the handles' report documents: a document's composite gets
// its KvDataSourceState on first use, the state's database errors go to the handle that owns
// the document, and the state goes when the handle's document set is destroyed.
#pragma once

class CKvDoc;
struct KvDataSourceState;

namespace ktw::rt {

// The document's data-source state, created on first use; null without a document.
KvDataSourceState* DataSourceStateOf(CKvDoc* doc);
// Drops the document's connection and deletes its state (the handle's document set is about
// to be destroyed). Nothing happens without a state.
void ReleaseDataSourceState(CKvDoc* doc);
// Makes the runtime record's data-source calls reach this layer (done once, at load).
void InstallDataSourceLayer();

}  // namespace ktw::rt
