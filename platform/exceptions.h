#pragma once
// The programs' errors. Handlers let them escape; the application's error
// display (dialogs.h) shows the message and the program runs on.

#include <QString>
#include <exception>

namespace platform {

class Exception : public std::exception
{
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

} // namespace platform
