#pragma once

#include "provider.h"

extern "C" SMD_HOST_API ProviderList get_providers();
