/*
 * Trims glibc's malloc heap at once, keeping no spare padding.
 */
#include "qbsetup/framework/QBMemory.h"

#include <malloc.h>

void returnFreePages() { malloc_trim(0); }
