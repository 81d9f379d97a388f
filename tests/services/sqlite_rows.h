#pragma once

#include <string>
#include <vector>

// Rows of a query on the file as text, columns joined by '|' as the sqlite3
// shell prints them; one row "error: ..." when SQLite cannot prepare it.
std::vector<std::string> Query(const std::string& path, const std::string& sql);
