/*
 * Holds the virtual destructor through which derived elements are destroyed.
 */
#include "qbsetup/framework/QBXMLGenerator.h"

QBXMLGenerator::~QBXMLGenerator() {}
