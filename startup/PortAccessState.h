#pragma once

// Set once by AcquirePortAccess before any port is touched; read on every access.
extern bool PortAccessGranted;
