#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "sim_harness.h"

// What the gateway tests share: slaves that serve images of their own behind
// one link, and how a record is checked against its slave's image.

// The fixed image slave serves: the pattern image made its own.
RegisterValues SlaveImage(int slave);

// An igntc-sim --config serving slaves, each its SlaveImage, with extra keys
// (", \"delay-ms\": 900") in every entry.
std::string SlavesConfig(const std::vector<int>& slaves, const std::string& extra = "");

// A devhost --config with device N on link as slave N.
std::string DevicesConfig(const std::string& link, const std::vector<int>& slaves);

// A loopback port nobody listens on now, for a peer that takes its port from
// the command line.
int FreeLoopbackPort();
// Waits up to 10 s until something listens on the IPv4 port; whether it does.
bool WaitForListener(int port);

// Every publish event is the image of its own device's slave, byte for byte;
// a failed expectation names the first that is not.
void ExpectRecordsOfOwnSlave(const std::vector<Json::Value>& events);
