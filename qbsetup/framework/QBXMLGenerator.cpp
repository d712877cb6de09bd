#include "QBXMLGenerator.h"

QBXMLGenerator::~QBXMLGenerator() {}
