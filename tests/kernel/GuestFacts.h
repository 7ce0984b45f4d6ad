#pragma once

#include <QString>

// What the guest reports of a process, as the kernel shows it in /proc/PID/status and the
// ports a thread may reach; the kernel tests judge the program by these.

// What a capability set reads when it is empty.
inline const QString NoCapabilities = "0000000000000000";
// "Seccomp": 2 is SECCOMP_MODE_FILTER, 1 SECCOMP_MODE_STRICT.
inline const QString FilterMode = "2";
inline const QString StrictMode = "1";
// The data and status registers of the parallel ports at 0x278, 0x378 and 0x3BC, as the guest
// lists the ports a thread could read.
inline const QString SixRegisters = "0278,0279,0378,0379,03bc,03bd";
// Real, effective, saved and file-system ids of the unprivileged user the guest has.
inline const QString UserIds = "1000,1000,1000,1000";
