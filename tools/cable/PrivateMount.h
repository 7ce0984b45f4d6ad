#pragma once

#include <string>

// Moves this process into a mount namespace of its own, whose mounts no other namespace sees
// and which ends with the last process in it: a cable that is killed leaves no mount behind.
// Without root, a user namespace of its own as well, with the user as its root. Call before
// any thread is started; false, with Error, when the kernel refuses.
bool EnterPrivateMounts(std::string& Error);
