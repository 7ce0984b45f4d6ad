/*
 * Reads the kernel's AT_SECURE auxiliary-vector flag: nonzero means secure execution.
 */
#include "LoaderEnvironment.h"

#include <sys/auxv.h>

bool SecureExecution()
{
    return getauxval(AT_SECURE) != 0;
}
