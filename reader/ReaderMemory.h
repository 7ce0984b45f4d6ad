#pragma once

// What the port reader never runs stays out of it. The reader is a fork of the window process
// taken before Qt starts, yet Qt and the libraries the window system loads are mapped by then:
// a fork would give the reader their pages, and every page of theirs the window process writes
// afterwards would become a private copy the reader keeps for nothing.

// Marks the segments of every loaded object the reader does not run (all but the program, the C
// and C++ runtimes, the dynamic loader and the vDSO) so that the next fork leaves them out.
void LeaveOutOfReader();

// Undoes LeaveOutOfReader in the window process once the reader is forked.
void ForkEverythingAgain();
