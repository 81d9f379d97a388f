#pragma once

#include "provider.h"

// The host's ABI returns a C++ type from this C-linkage entry point.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" SMD_HOST_API ProviderList get_providers();
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
