#pragma once

#include "common/Namespaces.h"

#include <QString>

namespace tess::storage {

class Database;

// The program's tables on a PostgreSQL server. The server database records whose store it is
// and the version of its schema (table TSchemaInfo); the program works only on its own store of
// the version it was built for.

// The version of the server schema this program creates and reads.
inline constexpr int kServerSchemaVersion = 1;
// The name the store is recorded under.
QString ServerStoreOwner();

// Creates the program's tables, with their owner row, in an empty server database (one
// transaction: all or nothing). A database that already is this program's store of this version
// is left as it is (false); any other database that holds tables is refused with the message of
// CheckServerSchema. Returns true when the tables were made. Throws DbError.
bool CreateServerSchema(Database& db);

// Throws DbError with a Chinese message naming the database unless it is this program's store
// of this schema version: an empty database, another program's and another version's are refused.
void CheckServerSchema(Database& db);

} // namespace tess::storage
