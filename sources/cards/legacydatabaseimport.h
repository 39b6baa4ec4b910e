#pragma once
// ImportLegacyLocalDatabase: turns the saved views of the old local database
// ("localdb.sqlite" in the local application data, with their pictures in
// the folder "media" beside it) into cards of the card store, once. The
// database and "media" are deleted only when every card was stored, so an
// import cut short by a damaged database, a table of another layout (fewer
// columns than the import reads) or a card store that does not open runs
// again at the next start (storing the same cards under the same keys).
//
// Core runs it at start-up, before it makes its own card manager: the
// import opens the card store through a card manager of its own. Never
// throws; failures are logged.
void ImportLegacyLocalDatabase();
