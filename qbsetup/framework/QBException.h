// The framework's one exception: a message id of the catalogue and the
// finished message text. Thrown and caught by value.
#ifndef QBSETUP_FRAMEWORK_QBEXCEPTION_H
#define QBSETUP_FRAMEWORK_QBEXCEPTION_H

#include "qbsetup/framework/QBString.h"

class QBException {
public:
    QBException(int code, const QBUString& message);
    QBException(int code, const char* message);
    QBException(int code, const wchar_t* message);
    QBException(const QBException& other) = default;
    QBException& operator=(const QBException& other) = default;
    virtual ~QBException();

    int getCode() const { return m_code; }
    QBUString getMessage() const { return m_message; }
    QBString getNarrowMessage() const { return QBString::fromWide(m_message.c_str()); }
    // Valid while this exception lives unchanged.
    const wchar_t* getMessageText() const { return m_message.c_str(); }

private:
    int m_code;
    QBUString m_message;
};

#endif
