/*
 * Keeps the element's text and leaves reading its fields to the inherited fromXML.
 */
#include "qbsetup/package/QBPackageOS.h"

QBPackageOS::QBPackageOS() {}

QBPackageOS::QBPackageOS(const QBUString& text) { parse(text); }

QBPackageOS::~QBPackageOS() {}

void QBPackageOS::parse(const QBUString& text)
{
    m_text = text;
    fromXML(text);
}
