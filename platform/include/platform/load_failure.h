// What this port adds to the kit's loads (kit.h), which answer a failure with -1 alone:
// whether the machine's memory, rather than the file, was what failed.
#pragma once

namespace platform {

// True when the last picture or data file loaded on this thread failed because the system
// would not give the memory (an address-space limit, say); a later load clears it.
bool LastLoadLackedMemory();

}  // namespace platform
