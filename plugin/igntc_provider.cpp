/*
 * Allocates a new IGNTC per call and returns it raw.
 */
#include "igntc_provider.h"

#include "igntc.h"

SMDSPDevice* IGNTCProvider::create() const { return new IGNTC(); }
