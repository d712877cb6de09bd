// The process's hold on memory it has freed.
#ifndef QBSETUP_FRAMEWORK_QBMEMORY_H
#define QBSETUP_FRAMEWORK_QBMEMORY_H

// Hands back to the system the pages that freed memory has left whole.
// Many small pieces freed stay with the process otherwise, and a run that
// lets go of one large structure while it builds another would peak at
// both together.
void returnFreePages();

#endif
