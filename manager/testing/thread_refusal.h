// Thread creation refused on demand, as a thread or address-space limit refuses it: a test
// program linked with this library has its own pthread_create in front of the C library's
// (and of a sanitizer's), so every start is refused, whoever makes it.
#pragma once

namespace managertest {

// From now on `granted` more threads are made, then every one is refused with EAGAIN; a
// negative number makes them all.
void GrantThreads(long granted);
// Threads refused since the last GrantThreads.
long RefusedThreads();

}  // namespace managertest
