#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"
#include "igntc_data.h"

// The igntc-history command line with args.
std::vector<std::string> HistoryCommand(const std::vector<std::string>& args);

// Runs igntc-history to its end.
RunResult RunHistory(const std::vector<std::string>& args);

// Whether a run exited with that status.
bool ExitedWith(const RunResult& run, int status);

// Each line of JSON lines text.
std::vector<Json::Value> JsonLines(const std::string& text);

// A stopped generator in automatic mode: no alarm, no status point raised.
Igntc_Data_t QuietRecord(std::uint32_t device_id);

std::vector<unsigned char> Bytes(const Igntc_Data_t& record);
