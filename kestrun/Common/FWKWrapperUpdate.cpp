#include "FWKWrapper.h"

#include "XMLWriter.h"

// Placeholder until the update run is built: an empty execution document.
void FWKWrapper::takeUpdateAction()
{
    m_fwkXmlWriter->addUpdateHeader();
    m_fwkXmlWriter->addUpdateFooter(false);
}
