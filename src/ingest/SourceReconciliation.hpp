#pragma once

#include <set>
#include <string>
#include <unordered_set>

#include "store/DomainTypes.hpp"
#include "store/SQLiteConnection.hpp"

namespace vellowstrand {

// Marks every stored session of a file-based source whose file (or any item at its path)
// no longer exists as gone at its source; `foundPaths`, which the pass's discovery has just
// found, are taken as existing without a look. Only ever sets the flag: the importer clears it
// when it writes the session again. One statement per session, no transaction; the first
// error is thrown and the updates before it stay. A row whose flag is already right is not
// written, here and below.
void reconcileDeletedSessionFiles(SQLiteConnection& connection, SourceKind source,
                                  const std::unordered_set<std::string>& foundPaths = {});

// Writes the gone-at-source flag of every stored OpenCode session: cleared for a listed id,
// set for an unlisted one. After a listing that failed in part, an unlisted session may
// still exist, so only listed sessions are written.
void reconcileOpenCodeSessions(SQLiteConnection& connection, const std::set<std::string>& liveSessionIDs,
                               bool listingComplete = true);

}  // namespace vellowstrand
