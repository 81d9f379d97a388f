#pragma once

#include <functional>
#include <string>

// Runs the body in a child process that has no privileges to pass file
// permissions (as "nobody" when the tests run as root) and returns what it
// returned, or what it threw as "threw: <message>".
std::string RunUnprivileged(const std::function<std::string()>& body);
