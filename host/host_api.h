#pragma once

// Host classes keep default visibility: the plug-in is built with hidden
// visibility, and what the host supplies must resolve in the host at load time.
#define SMD_HOST_API __attribute__((visibility("default")))
