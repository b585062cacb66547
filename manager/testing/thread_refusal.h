// Thread creation refused on demand, as a thread or address-space limit refuses it: a test
// program linked with this library has its own pthread_create in front of the C library's
// (and of a sanitizer's). What is refused is every std::thread, the one way the program starts
// threads; Qt's own pool threads are left alone, since Qt 6.4 waits for ever on a drawing job
// whose thread it could not make, which no code of ours can change.
#pragma once

namespace managertest {

// From now on `granted` more threads are made, then every one is refused with EAGAIN; a
// negative number makes them all.
void GrantThreads(long granted);
// Threads refused since the last GrantThreads.
long RefusedThreads();

}  // namespace managertest
