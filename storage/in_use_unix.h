#pragma once

// How the look at files held open by other processes works on Linux, for the tests and the
// benchmarks that look into it. Each file is asked first: a write lease on it is granted only
// while no other descriptor anywhere has it open. Only the files that are not free that way, or
// that cannot be asked, are looked for in the descriptors of every process (/proc/<pid>/fd),
// which also names their holders.
namespace storage::in_use {

// The call that asks for a lease: fcntl(fd, F_SETLEASE, type), with type F_WRLCK or F_UNLCK.
// Returns 0, or -1 with errno set.
using LeaseCall = int (*)(int fd, int type);

// Puts `call` in the system's call's place (nullptr: the system's again), and gives back the one
// it replaces.
LeaseCall ReplaceLeaseCall(LeaseCall call);

// How many times the processes in /proc have been gone through since the program started.
unsigned long ProcessScans();

}  // namespace storage::in_use
