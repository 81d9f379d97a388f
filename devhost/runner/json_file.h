#pragma once

#include <json/value.h>

#include <string>

// Reads a JSON file; throws UsageError naming the file when it cannot be read
// or is not valid JSON.
Json::Value ReadJsonFile(const std::string& path, const std::string& what);
