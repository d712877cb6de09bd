/*
 * Stores a code with its message; the constructors differ only in the message's string type.
 */
#include "qbsetup/framework/QBException.h"

QBException::QBException(int code, const QBUString& message) : m_code(code), m_message(message) {}
QBException::QBException(int code, const char* message) : m_code(code), m_message(message) {}
QBException::QBException(int code, const wchar_t* message) : m_code(code), m_message(message) {}
QBException::~QBException() {}
