// Crypto++'s table of small primes, which the library frees at unload.
#pragma once

// Frees the table if Crypto++ has built it, and leaves Crypto++ to build it
// again should it need it later. Only with no thread inside the library:
// at a FreeLibrary or dlclose detach.
void releaseCryptoppPrimeTable();

// Whether Crypto++ holds a built table now.
bool cryptoppPrimeTableBuilt();
