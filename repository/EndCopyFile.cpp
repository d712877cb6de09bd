// Closes the copy session of the client.
#include "repository/secureTelmo.h"

bool secureTelmo::EndCopyFile()
{
    m_copyState = 0;
    return true;
}
